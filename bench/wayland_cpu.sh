#!/usr/bin/env bash
# What the animation costs on a Wayland compositor: Weston (pixman, no GPU)
# nested in an Xvfb of 1920x1080, the program full-screen on it, on our own
# Wayland window system, on SDL's wayland driver and on our X11 window
# system through XWayland, beside a floor (a client that commits one 8x8
# square 20 times a second), side by side in the same interleaved rounds
# (RUNS, 3 by default, each on a fresh Xvfb and Weston); the share of one
# core that the program (with XWayland for the X11 row), Weston and the Xvfb
# each take over 10 s after 3 s of start-up, the median round of each, with
# the frames per second Weston showed in its window on the Xvfb in the same
# 10 s (bench/frame_counter.cpp; Weston draws only what a commit damaged);
# then the same on headless sway, without XWayland, where sway can run
# (there nothing outside the compositor sees its frames, so each program's
# bursts of writes to sway are counted, bench/send_counter.cpp).
#   [RUNS=N] [BUILD=build/dev] bench/wayland_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
source bench/headless-sway.sh
build=${BUILD:-build/dev}
runs=${RUNS:-3}

# Nanoseconds the process has run on a CPU, all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f", ns}'; }

# The program alone on headless sway (pixman, one output of 1920x1080), run
# as `nobody` since sway refuses root: "program sway" percent of a core.
if [ "${1:-}" = --on-sway ]; then
    variant=$2
    trap 'kill ${program:-} ${sway:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "${runtime:-}"' EXIT
    start_headless_sway bench/wayland_cpu.sh
    # Nothing outside sway sees its frames: the program's own sends count
    # them (bench/send_counter.cpp).
    counted=(ORVELIX_SEND_COUNT_FILE="$runtime/sends"
             LD_PRELOAD="$PWD/$build/bench/liborvelix-send-counter.so")
    case $variant in
        ours) env -u DISPLAY "${counted[@]}" ORVELIX_WINDOW_SYSTEM=wayland "$build/orvelix" \
                  >/dev/null 2>"$runtime/program.err" & ;;
        sdl) env -u DISPLAY "${counted[@]}" SDL_VIDEODRIVER=wayland ORVELIX_WINDOW_SYSTEM=sdl "$build/orvelix" \
                 >/dev/null 2>"$runtime/program.err" & ;;
        floor) env -u DISPLAY "${counted[@]}" "$build/bench/orvelix-wayland-present-floor" \
                   >/dev/null 2>"$runtime/program.err" & ;;
    esac
    program=$!
    sleep 3
    sends() { od -An -t u8 "$runtime/sends" 2>/dev/null || echo 0; }
    p0=$(cpu_ns "$program") s0=$(cpu_ns "$sway") f0=$(sends)
    sleep 10
    p1=$(cpu_ns "$program") s1=$(cpu_ns "$sway") f1=$(sends)
    kill -0 "$program" 2>/dev/null ||
        { echo "bench/wayland_cpu.sh: $variant on sway ended early: $(head -c 300 "$runtime/program.err")" >&2; exit 1; }
    echo "$p0 $p1 $s0 $s1 $f0 $f1" |
        awk '{ printf "%.2f %.2f %.1f\n", ($2 - $1) / 1e8, ($4 - $3) / 1e8, ($6 - $5) / 10 }'
    exit 0
fi

if [ "${1:-}" = --on-this-display ]; then
    variant=$2
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    xwayland=()
    [ "$variant" = xwayland ] && xwayland=(--xwayland)
    weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 \
        --socket=orvelix-bench --idle-time=0 "${xwayland[@]}" --log="$runtime/weston.log" \
        >/dev/null 2>&1 &
    weston=$!
    trap 'kill ${program:-} "$weston" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
    for _ in $(seq 100); do [ -S "$runtime/orvelix-bench" ] && break; sleep 0.1; done
    sleep 1
    case $variant in
        ours) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench ORVELIX_WINDOW_SYSTEM=wayland \
                  "$build/orvelix" >/dev/null 2>"$runtime/program.err" & ;;
        sdl) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench SDL_VIDEODRIVER=wayland \
                 ORVELIX_WINDOW_SYSTEM=sdl "$build/orvelix" >/dev/null 2>"$runtime/program.err" & ;;
        xwayland)
            x=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
            [ -n "$x" ] || { echo "bench/wayland_cpu.sh: Weston started no XWayland" >&2; exit 1; }
            env -u WAYLAND_DISPLAY DISPLAY="$x" ORVELIX_WINDOW_SYSTEM=x11 \
                "$build/orvelix" >/dev/null 2>"$runtime/program.err" & ;;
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
    frames=$runtime/frames
    "$build/bench/orvelix-frame-counter" 10 >"$frames" &
    counting=$!
    p0=$(both) w0=$(cpu_ns "$weston") x0=$(cpu_ns "$XVFB_PID")
    sleep 10
    p1=$(both) w1=$(cpu_ns "$weston") x1=$(cpu_ns "$XVFB_PID")
    wait "$counting" || { echo "bench/wayland_cpu.sh: the frame counter failed" >&2; exit 1; }
    # A program that ended early was not measured: say so, and why.
    kill -0 "$program" 2>/dev/null ||
        { echo "bench/wayland_cpu.sh: $variant ended early: $(head -c 300 "$runtime/program.err")" >&2; exit 1; }
    # Percent of a core: ns / 1e9 / 10 s * 100; then the frames per second.
    echo "$p0 $p1 $w0 $w1 $x0 $x1 $(cut -d' ' -f1 "$frames")" | awk '{
        printf "%.2f %.2f %.2f %s\n", ($2 - $1) / 1e8, ($4 - $3) / 1e8, ($6 - $5) / 1e8, $7 }'
    exit 0
fi

install_groups tests benchmarks
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix orvelix-wayland-present-floor orvelix-frame-counter \
    orvelix-send-counter >/dev/null
names=(ours sdl xwayland floor)
labels=("our Wayland window system" "SDL's wayland driver" "our X11 through XWayland"
        "floor: 8x8 a frame")
results=$(mktemp)
rates=$(mktemp)
trap 'rm -f "$results" "$rates"' EXIT
for _ in $(seq "$runs"); do
    for name in "${names[@]}"; do
        # A round whose program ended early says why and counts for nothing.
        if round=$(XVFB_SCREEN=1920x1080x24 tests/with-xvfb.sh bench/wayland_cpu.sh \
                --on-this-display "$name" 2> >(grep -v 'Failed to set fd limit' >&2)); then
            # Only the last line: what the desktop's services print comes first;
            # its last field, the frame rate, apart.
            line=${round##*$'\n'}
            echo "$name ${line% *}" >>"$results"
            echo "$name ${line##* }" >>"$rates"
        fi
    done
done
# The median round of each name in the results, by its total; given a file
# of frame rates, their median beside it.
table() {
    local i rate
    for i in "${!names[@]}"; do
        rate=
        [ -n "${3:-}" ] && rate=$(awk -v n="${names[$i]}" '$1 == n {print $2}' "$3" | sort -n |
            awk '{r[NR] = $1} END {if (NR) printf " %8.1f", r[int((NR + 1) / 2)]}')
        awk -v n="${names[$i]}" '$1 == n {t = 0; for (f = 2; f <= NF; f++) t += $f; $1 = ""; print $0, t}' \
            "$1" | sort -n -k"$2" |
            awk -v label="${labels[$i]}" -v rate="$rate" '{ r[NR] = $0 } END {
                if (NR == 0) { printf "  %-28s (no round ran)\n", label; exit }
                n = split(r[int((NR + 1) / 2)], m, " "); line = sprintf("  %-28s", label)
                for (f = 1; f <= n; f++) line = line sprintf(" %7.2f%%", m[f])
                print line rate sprintf("  (%d rounds)", NR) }'
    done
}
echo "On Weston (pixman) nested in an Xvfb, 1920x1080, % of one core, the median round:"
printf '  %-28s %8s %8s %8s %8s %8s\n' "" program weston Xvfb total frames/s
table "$results" 4 "$rates"

# Headless sway, where it can run (as root, to run it as nobody).
if [ "$(id -u)" -eq 0 ] && command -v sway >/dev/null; then
    names=(ours sdl floor)
    labels=("our Wayland window system" "SDL's wayland driver" "floor: 8x8 a frame")
    sway_results=$(mktemp)
    sway_rates=$(mktemp)
    trap 'rm -f "$results" "$rates" "$sway_results" "$sway_rates"' EXIT
    for _ in $(seq "$runs"); do
        for name in "${names[@]}"; do
            if round=$(bench/wayland_cpu.sh --on-sway "$name"); then
                echo "$name ${round% *}" >>"$sway_results"
                echo "$name ${round##* }" >>"$sway_rates"
            fi
        done
    done
    echo "On headless sway (pixman), 1920x1080, % of one core, the median round, and the"
    echo "frames per second each program sent (bursts of its writes to sway):"
    printf '  %-28s %8s %8s %8s %8s\n' "" program sway total frames/s
    table "$sway_results" 3 "$sway_rates"
fi
