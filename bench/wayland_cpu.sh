#!/usr/bin/env bash
# What the animation costs on a Wayland compositor: Weston (pixman, no GPU)
# nested in an Xvfb of SIZE (1920x1080 unless set), the program full-screen
# on it, on our own Wayland window system, on SDL's wayland driver and on
# our X11 window system through XWayland, beside the lean reference
# (orvelix-lean-wayland, bench/references/lean_wayland.cpp: the same pixels with only
# what a frame needs, written straight into the buffer it commits) and a
# floor (a client that commits one 8x8 square 20 times a second); all of
# them, like the program, wake once a frame.
# Interleaved: RUNS rounds (3 by default), each running every program once
# in turn on a fresh Xvfb and Weston. Measured over 10 s after 3 s of
# start-up: the share of one core that the program (with XWayland for the
# X11 row), Weston and the Xvfb each take, and the program's wake-ups (its
# voluntary context switches); then, outside that window, the frames a
# second Weston showed in its window on the Xvfb over 5 s
# (bench/probes/frame_counter.cpp; Weston draws only what a commit damaged).
# Printed: each cost's median, the total's median and range, the frames and
# wake-ups a second, and the total's ratios to the floor's and to the lean
# reference's, each paired by round (the same round's run), as the median
# and range of those ratios; a rate under 95% of 20 is marked LOW and the
# script ends with 1. Last, the sum of what no frame can go without, from
# the same rounds: the floor's total (its wake-ups and one commit's share of
# the compositor), the compositor's work for the changed tiles (the lean
# reference's compositor share beyond the floor's) and the mapping in place
# (measures.sh's mapping_in_place, once a round), with our window system's
# total against it.
# Then the same on headless sway, without XWayland, where sway can run
# (there nothing outside the compositor sees its frames, so each program's
# bursts of writes to sway are counted, bench/probes/send_counter.cpp, in the CPU
# window: a clock read and a counter a write).
# BASELINE adds another program (an earlier commit's orvelix, say) to the
# same rounds, printed with our window system's total against it, paired,
# the program alone against it, and the program's share beyond the floor's
# against the baseline's beyond the floor's.
# With --on-this-display ours or --on-sway ours (one run, as
# bench/settings_cpu.sh asks for it), ORVELIX_BENCH_COMMAND is the program
# and its options in place of the build's orvelix.
#   [RUNS=N] [BUILD=build/dev] [SIZE=WxH] [BASELINE=PROGRAM] bench/wayland_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
source tools/install-packages.sh
source bench/lib/headless_sway.sh
build=${BUILD:-build/dev}
runs=${RUNS:-3}
size=${SIZE:-1920x1080}
# The program measured as ours, word by word.
read -r -a ours <<<"${ORVELIX_BENCH_COMMAND:-$build/orvelix}"

# The program alone on headless sway (pixman, one output of SIZE), run
# as `nobody` since sway refuses root: "program sway" percent of a core.
if [ "${1:-}" = --on-sway ]; then
    variant=$2
    trap 'kill ${program:-} ${sway:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "${runtime:-}"' EXIT
    start_headless_sway bench/wayland_cpu.sh
    # Nothing outside sway sees its frames: the program's own sends count
    # them (bench/probes/send_counter.cpp).
    counted=(ORVELIX_SEND_COUNT_FILE="$runtime/sends" ORVELIX_SEND_COUNT_GAP_MS=12.5
             LD_PRELOAD="$(realpath "$build")/bench/liborvelix-send-counter.so")
    case $variant in
        ours) env -u DISPLAY "${counted[@]}" ORVELIX_WINDOW_SYSTEM=wayland "${ours[@]}" \
                  >/dev/null 2>"$runtime/program.err" & ;;
        sdl) env -u DISPLAY "${counted[@]}" SDL_VIDEODRIVER=wayland ORVELIX_WINDOW_SYSTEM=sdl "$build/orvelix" \
                 >/dev/null 2>"$runtime/program.err" & ;;
        lean) env -u DISPLAY "${counted[@]}" "$build/bench/orvelix-lean-wayland" \
                  >/dev/null 2>"$runtime/program.err" & ;;
        floor) env -u DISPLAY "${counted[@]}" "$build/bench/orvelix-wayland-present-floor" \
                   >/dev/null 2>"$runtime/program.err" & ;;
    esac
    program=$!
    sleep 3
    sends() { od -An -t u8 "$runtime/sends" 2>/dev/null || echo 0; }
    p0=$(cpu_ns "$program") s0=$(cpu_ns "$sway") f0=$(sends) v0=$(wakes "$program")
    sleep 10
    p1=$(cpu_ns "$program") s1=$(cpu_ns "$sway") f1=$(sends) v1=$(wakes "$program")
    kill -0 "$program" 2>/dev/null ||
        { echo "bench/wayland_cpu.sh: $variant on sway ended early: $(head -c 300 "$runtime/program.err")" >&2; exit 1; }
    # Percent of a core (ns / 1e9 / 10 s * 100), frames and wake-ups a second.
    echo "$p0 $p1 $s0 $s1 $f0 $f1 $v0 $v1" | awk '{
        printf "%.3f %.3f %.1f %.1f\n", ($2 - $1) / 1e8, ($4 - $3) / 1e8, ($6 - $5) / 10, ($8 - $7) / 10 }'
    exit 0
fi

if [ "${1:-}" = --on-this-display ]; then
    variant=$2
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    xwayland=()
    [ "$variant" = xwayland ] && xwayland=(--xwayland)
    weston --backend=x11-backend.so --use-pixman --width="${size%x*}" --height="${size#*x}" \
        --socket=orvelix-bench --idle-time=0 "${xwayland[@]}" --log="$runtime/weston.log" \
        >/dev/null 2>&1 &
    weston=$!
    trap 'kill ${program:-} "$weston" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
    for _ in $(seq 100); do [ -S "$runtime/orvelix-bench" ] && break; sleep 0.1; done
    sleep 1
    case $variant in
        ours) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench ORVELIX_WINDOW_SYSTEM=wayland \
                  "${ours[@]}" >/dev/null 2>"$runtime/program.err" & ;;
        sdl) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench SDL_VIDEODRIVER=wayland \
                 ORVELIX_WINDOW_SYSTEM=sdl "$build/orvelix" >/dev/null 2>"$runtime/program.err" & ;;
        xwayland)
            x=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
            [ -n "$x" ] || { echo "bench/wayland_cpu.sh: Weston started no XWayland" >&2; exit 1; }
            env -u WAYLAND_DISPLAY DISPLAY="$x" ORVELIX_WINDOW_SYSTEM=x11 \
                "$build/orvelix" >/dev/null 2>"$runtime/program.err" & ;;
        lean) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench \
                  "$build/bench/orvelix-lean-wayland" >/dev/null 2>"$runtime/program.err" & ;;
        floor) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench \
                   "$build/bench/orvelix-wayland-present-floor" >/dev/null 2>"$runtime/program.err" & ;;
    esac
    program=$!
    sleep 3
    # XWayland, Weston's child, counts with the program it serves.
    server=
    [ "$variant" = xwayland ] && server=$(cat /proc/"$weston"/task/*/children | tr ' ' '\n' |
        while read -r child; do
            if [ "$(readlink /proc/"$child"/exe)" = /usr/bin/Xwayland ]; then echo "$child"; fi
        done)
    both() {
        local ns
        ns=$(cpu_ns "$program")
        [ -n "$server" ] && ns=$((ns + $(cpu_ns "$server")))
        echo "$ns"
    }
    p0=$(both) w0=$(cpu_ns "$weston") x0=$(cpu_ns "$XVFB_PID") v0=$(wakes "$program")
    sleep 10
    p1=$(both) w1=$(cpu_ns "$weston") x1=$(cpu_ns "$XVFB_PID") v1=$(wakes "$program")
    # The frames Weston shows, counted in the 5 s after the CPU window, so
    # that the counter's cost and the Xvfb's work for it are no one's.
    frames=$("$build/bench/orvelix-frame-counter" 5 12.5) ||
        { echo "bench/wayland_cpu.sh: the frame counter failed" >&2; exit 1; }
    # A program that ended early was not measured: say so, and why.
    kill -0 "$program" 2>/dev/null ||
        { echo "bench/wayland_cpu.sh: $variant ended early: $(head -c 300 "$runtime/program.err")" >&2; exit 1; }
    # Percent of a core (ns / 1e9 / 10 s * 100), frames and wake-ups a second.
    echo "$p0 $p1 $w0 $w1 $x0 $x1 ${frames%% *} $v0 $v1" | awk '{
        printf "%.3f %.3f %.3f %s %.1f\n", ($2 - $1) / 1e8, ($4 - $3) / 1e8, ($6 - $5) / 1e8, $7, ($9 - $8) / 10 }'
    exit 0
fi

install_groups tests benchmarks
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix orvelix-wayland-present-floor orvelix-lean-wayland \
    orvelix-frame-counter orvelix-send-counter orvelix-bench >/dev/null
names=(ours lean sdl xwayland floor)
labels=("our Wayland window system" "lean reference" "SDL's wayland driver"
        "our X11 through XWayland" "floor: 8x8 a frame")
# BASELINE, where given, runs first in every round.
add_baseline() {
    if [ -n "${BASELINE:-}" ]; then
        names=(baseline "${names[@]}")
        labels=("baseline" "${labels[@]}")
    fi
}
add_baseline
results=$(mktemp)
sway_results=$(mktemp)
mappings=$(mktemp)
trap 'rm -f "$results" "$sway_results" "$mappings"' EXIT
low=0

# The rounds' lines "NAME ROUND COST... FRAMES/S WAKES/S" as a table: each
# cost's median, the total's median and range, the frames and wake-ups a
# second (their median), and the total's ratio to the floor's in the same
# round and to the lean reference's, as the median and range of those
# pairs. A rate under 95% of 20 frames a second is marked LOW.
table() {
    local i row
    for i in "${!names[@]}"; do
        row=$(awk -v n="${names[$i]}" -v label="${labels[$i]}" "$median_of"'
            { costs = NF - 4; t = 0; for (f = 3; f < NF - 1; ++f) t += $f }
            $1 == "floor" { floor[$2] = t }
            $1 == "lean" { lean[$2] = t }
            $1 == n {
                rounds++; total[$2] = t; fps[$2] = $(NF - 1); wake[$2] = $NF
                for (f = 3; f < NF - 1; ++f) part[f, $2] = $f
            }
            END {
                if (!rounds) { printf "  %-28s (no round ran)\n", label; exit }
                line = sprintf("  %-28s", label)
                for (f = 3; f < 3 + costs; ++f) {
                    delete a; for (r in total) a[r] = part[f, r]; line = line sprintf(" %7.2f%%", median(a))
                }
                m = median(total); line = line sprintf(" %7.2f%% (%.2f-%.2f)", m, lo, hi)
                rate = median(fps); w = median(wake)
                line = line sprintf(" %8.1f %7.1f %6.2f", rate, w, rate > 0 ? w / rate : 0)
                if (n != "floor") {
                    for (r in total) if (floor[r] > 0) q[r] = total[r] / floor[r]
                    line = line sprintf("  %5.2fx (%.2f-%.2f)", median(q), lo, hi)
                }
                if (n != "floor" && n != "lean") {
                    for (r in total) if (lean[r] > 0) l[r] = total[r] / lean[r]
                    line = line sprintf("  %5.2fx (%.2f-%.2f)", median(l), lo, hi)
                }
                print line (rate < 19 ? " LOW" : "") sprintf("  %d rounds", rounds)
            }' "$1")
        echo "$row"
        [[ "$row" != *" LOW "* ]] || low=1
    done
}

# The sum of what no frame can go without, from the medians of the rounds
# in $1 and the mappings in place measured beside them.
irreducible() {
    awk -v rounds="$1" "$median_of"'
        FILENAME == rounds {
            server = 0; for (f = 4; f < NF - 1; ++f) server += $f
            if ($1 == "floor") { floor[$2] = $3 + server; floorServer[$2] = server }
            if ($1 == "lean") leanServer[$2] = server
            if ($1 == "ours") ours[$2] = $3 + server
            next
        }
        { mu[$1] = $2; width = $3 }
        END {
            us = median(mu); mapping = us * 20 / 1e4  # microseconds a frame, 20 frames a second
            base = median(floor); tiles = median(leanServer) - median(floorServer)
            sum = base + tiles + mapping
            printf "  %-28s %7.2f%%   floor %.2f%% + tiles shown %.2f%% + mapping in place %.3f%% (%.1f us a frame, %s)\n",
                "irreducible sum", sum, base, tiles, mapping, us, width
            printf "  %-28s %7.2fx\n", "ours / sum", median(ours) / sum
        }' "$1" "$mappings"
}

# Our window system's total, and the program's own share alone, against
# the baseline's, paired by round; then the program's share beyond the
# floor's (what its frames do past waking and committing, which every
# client pays) against the baseline's beyond the floor's, in the same round.
against_baseline() {
    [ -n "${BASELINE:-}" ] || return 0
    awk "$median_of"'
        { t = 0; for (f = 3; f < NF - 1; ++f) t += $f }
        $1 == "ours" { ours[$2] = t; oursAlone[$2] = $3 }
        $1 == "baseline" { base[$2] = t; baseAlone[$2] = $3 }
        $1 == "floor" { floorAlone[$2] = $3 }
        END {
            for (r in ours) if (base[r] > 0) q[r] = ours[r] / base[r]
            printf "  %-28s %7.2fx (%.2f-%.2f)\n", "ours / baseline", median(q), lo, hi
            for (r in ours) if (baseAlone[r] > 0) a[r] = oursAlone[r] / baseAlone[r]
            printf "  %-28s %7.2fx (%.2f-%.2f)\n", "program alone / baseline", median(a), lo, hi
            for (r in ours) if ((r in floorAlone) && baseAlone[r] > floorAlone[r])
                b[r] = (oursAlone[r] - floorAlone[r]) / (baseAlone[r] - floorAlone[r])
            if (length(b) > 0)
                printf "  %-28s %7.2fx (%.2f-%.2f)\n", "beyond the floor / baseline", median(b), lo, hi
        }' "$1"
}

# Sets `command` to variant NAME's one run with MODE (--on-this-display or
# --on-sway): the baseline runs as ours does, on its own command.
variant() {
    if [ "$1" = baseline ]; then
        command=(env "ORVELIX_BENCH_COMMAND=$BASELINE" bench/wayland_cpu.sh "$2" ours)
    else
        command=(bench/wayland_cpu.sh "$2" "$1")
    fi
}

for run in $(seq "$runs"); do
    for name in "${names[@]}"; do
        # A round whose program ended early says why and counts for nothing.
        variant "$name" --on-this-display
        if round=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh "${command[@]}" \
                2> >(grep -v 'Failed to set fd limit' >&2)); then
            # Only the last line: what the desktop's services print comes first.
            echo "$name $run ${round##*$'\n'}" >>"$results"
        fi
    done
    echo "$run $(mapping_in_place "$build")" >>"$mappings"
    echo "wayland_cpu: Weston, round $run of $runs done" >&2
done
echo "On Weston (pixman) nested in an Xvfb, $size: % of one core, median (and the"
echo "total's range) of $runs interleaved rounds; frames a second Weston showed, the"
echo "program's wake-ups a second and a frame; the total against the floor's, paired by round:"
printf '  %-28s %8s %8s %8s %8s %-11s %8s %7s %6s  %-18s %s\n' "" program weston Xvfb total "(range)" \
    frames/s wakes/s /frame "/ floor (range)" "/ lean (range)"
table "$results"
irreducible "$results"
against_baseline "$results"

# Headless sway, where it can run (as root, to run it as nobody).
if [ "$(id -u)" -eq 0 ] && command -v sway >/dev/null; then
    names=(ours lean sdl floor)
    labels=("our Wayland window system" "lean reference" "SDL's wayland driver" "floor: 8x8 a frame")
    if [ -n "${BASELINE:-}" ]; then
        names=(baseline "${names[@]}")
        labels=("baseline" "${labels[@]}")
    fi
    : >"$mappings"
    for run in $(seq "$runs"); do
        for name in "${names[@]}"; do
            variant "$name" --on-sway
            if round=$("${command[@]}"); then
                echo "$name $run $round" >>"$sway_results"
            fi
        done
        echo "$run $(mapping_in_place "$build")" >>"$mappings"
        echo "wayland_cpu: sway, round $run of $runs done" >&2
    done
    echo
    echo "On headless sway (pixman), $size, the same; the frames a second each program"
    echo "sent (bursts of its writes to sway):"
    printf '  %-28s %8s %8s %8s %-11s %8s %7s %6s  %-18s %s\n' "" program sway total "(range)" \
        frames/s wakes/s /frame "/ floor (range)" "/ lean (range)"
    table "$sway_results"
    irreducible "$sway_results"
    against_baseline "$sway_results"
fi
[ "$low" = 0 ] || { echo "wayland_cpu: a frame rate under 95% of 20 a second (LOW)" >&2; exit 1; }
