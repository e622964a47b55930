#!/usr/bin/env bash
# What the animation costs while nobody can see it, against a process that
# only sleeps, in four cases:
#   x11-covered     full screen on an Xvfb of 1920x1080, under a full-screen
#                   window mapped above it (no window manager)
#   x11-minimised   full screen under openbox, minimised
#   sway-background --layer background on headless sway (pixman, 1920x1080)
#                   under a full-screen window (orvelix --interval 1000)
#   sway-workspace  full screen on headless sway, on a workspace not shown
# Each case runs the program and the sleeper (`sleep`, in the program's
# place, with everything else the same) one after the other in each round,
# RUNS rounds (3 by default), each on a fresh server or compositor. For
# each: the program's wake-ups a second (voluntary context switches, all its
# threads) and the share of one core that it and the server or compositor
# take over HIDDEN_SECONDS (10) seconds once hidden, from schedstat; the
# median of the paired ratios (program + server) / (sleeper + server), with
# their range; and the milliseconds from shown again to its first frame:
# the program's own first burst of writes to the server or to sway
# (bench/probes/send_counter.cpp), not a window manager's drawing as the window
# comes back.
#   [RUNS=N] [HIDDEN_SECONDS=S] [BUILD=build/dev] bench/hidden_cpu.sh [CASE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
source bench/lib/headless_sway.sh
source bench/lib/measures.sh
build=${BUILD:-build/dev}
runs=${RUNS:-3}
seconds=${HIDDEN_SECONDS:-10}

now_ns() { date +%s%N; }

# The bursts of writes the program made, as bench/probes/send_counter.cpp counts
# them into FILE.
sends() { od -An -t u8 "$1" 2>/dev/null | tr -d ' ' || echo 0; }

# Milliseconds from SHOWN (ns) to the program's first burst of writes after
# BEFORE bursts: its own first frame, not the server's or a window
# manager's drawing.
first_send_after() {
    local file=$1 before=$2 shown=$3
    for _ in $(seq 2000); do
        [ "$(sends "$file")" != "$before" ] && break
        sleep 0.001
    done
    echo "$shown $(now_ns)" | awk '{ printf "%.1f", ($2 - $1) / 1e6 }'
}

# One measurement of PROGRAM (a pid) beside SERVER (a pid) over the hidden
# seconds: "program% server% wakes-a-second".
measure() {
    local program=$1 server=$2 p0 s0 w0 p1 s1 w1
    p0=$(cpu_ns "$program") s0=$(cpu_ns "$server") w0=$(wakes "$program")
    sleep "$seconds"
    p1=$(cpu_ns "$program") s1=$(cpu_ns "$server") w1=$(wakes "$program")
    kill -0 "$program" 2>/dev/null || { echo "bench/hidden_cpu.sh: the program ended early" >&2; exit 1; }
    echo "$p0 $p1 $s0 $s1 $w0 $w1 $seconds" |
        awk '{ printf "%.3f %.3f %.2f", ($2 - $1) / $7 / 1e7, ($4 - $3) / $7 / 1e7, ($6 - $5) / $7 }'
}

# On the Xvfb with-xvfb.sh started: one X11 case and variant.
if [ "${1:-}" = --x11 ]; then
    case_name=$2 variant=$3
    manager='' cover=''
    trap 'kill ${program:-} ${cover:-} ${manager:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -f "${sends_file:-}"' EXIT
    if [ "$case_name" = x11-minimised ]; then
        openbox >/dev/null 2>&1 &
        manager=$!
        sleep 1
    fi
    sends_file=$(mktemp)
    if [ "$variant" = program ]; then
        env ORVELIX_SEND_COUNT_FILE="$sends_file" LD_PRELOAD="$(realpath "$build")/bench/liborvelix-send-counter.so" \
            ORVELIX_WINDOW_SYSTEM=x11 "$build/orvelix" >/dev/null 2>&1 &
    else
        sleep 1000 &
    fi
    program=$!
    sleep 2
    if [ "$case_name" = x11-covered ]; then
        "$build/bench/orvelix-host-window" 1920 1080 >/dev/null &
        cover=$!
    elif [ "$variant" = program ]; then
        xdotool search --classname orvelix windowminimize >/dev/null
    fi
    sleep 1
    result=$(measure "$program" "$XVFB_PID")
    first=-
    if [ "$variant" = program ]; then
        before=$(sends "$sends_file")
        shown=$(now_ns)
        if [ -n "$cover" ]; then
            kill "$cover"
            wait "$cover" 2>/dev/null || true
            cover=
        else
            xdotool search --classname orvelix windowactivate >/dev/null 2>&1 || true
        fi
        first=$(first_send_after "$sends_file" "$before" "$shown")
    fi
    rm -f "$sends_file"
    echo "$result $first"
    exit 0
fi

# On a headless sway of its own, run as `nobody`: one sway case and variant.
if [ "${1:-}" = --sway ]; then
    case_name=$2 variant=$3
    cover=
    trap 'kill ${program:-} ${cover:-} ${sway:-} 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "${runtime:-}"' EXIT
    start_headless_sway bench/hidden_cpu.sh
    SWAYSOCK=$(ls "$runtime"/sway-ipc.* | head -n1)
    export SWAYSOCK
    unset DISPLAY
    counted=(ORVELIX_SEND_COUNT_FILE="$runtime/sends"
             LD_PRELOAD="$(realpath "$build")/bench/liborvelix-send-counter.so")
    layer=()
    [ "$case_name" = sway-background ] && layer=(--layer background)
    if [ "$variant" = program ]; then
        env "${counted[@]}" ORVELIX_WINDOW_SYSTEM=wayland "$build/orvelix" "${layer[@]}" \
            >/dev/null 2>&1 &
    else
        sleep 1000 &
    fi
    program=$!
    sleep 2
    # The layer's drawing is its child's.
    drawer=$program
    if [ "$variant" = program ] && [ "$case_name" = sway-background ]; then
        drawer=$(cat /proc/"$program"/task/*/children | awk '{print $1}')
    fi
    if [ "$case_name" = sway-background ]; then
        env -u LD_PRELOAD "$build/orvelix" --interval 1000 >/dev/null 2>&1 &
        cover=$!
    else
        swaymsg workspace 9 >/dev/null
    fi
    sleep 1
    result=$(measure "$drawer" "$sway")
    first=-
    if [ "$variant" = program ]; then
        before=$(sends "$runtime/sends")
        shown=$(now_ns)
        if [ -n "$cover" ]; then
            kill "$cover"
            cover=
        else
            swaymsg workspace 1 >/dev/null
        fi
        first=$(first_send_after "$runtime/sends" "$before" "$shown")
    fi
    echo "$result $first"
    exit 0
fi

install_groups tests benchmarks
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix orvelix-host-window orvelix-send-counter >/dev/null
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(x11-covered x11-minimised sway-background sway-workspace)
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for _ in $(seq "$runs"); do
    for case_name in "${cases[@]}"; do
        for variant in program sleeper; do
            if [[ $case_name == x11-* ]]; then
                line=$(XVFB_SCREEN=1920x1080x24 tests/with-xvfb.sh "$0" --x11 "$case_name" "$variant")
            else
                line=$("$0" --sway "$case_name" "$variant")
            fi
            echo "$case_name $variant $line" >>"$results"
        done
    done
done

echo "Hidden for ${seconds} s, ${runs} rounds; % of one core, median (range); ratio: (program + server) / (sleeper + server), paired by round"
printf '%-16s %-22s %-22s %-12s %-18s %s\n' case "program+server %" "sleeper+server %" "wakes/s" "ratio" "first frame ms"
for case_name in "${cases[@]}"; do
    awk -v c="$case_name" '
        function median(a, n,   i, j, t) {
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        $1 == c && $2 == "program" { ++p; prog[p] = $3 + $4; wake[p] = $5; first[p] = $6 }
        $1 == c && $2 == "sleeper" { ++s; sleep_[s] = $3 + $4 }
        END {
            n = p < s ? p : s
            lo = 1e9; hi = 0
            for (i = 1; i <= n; ++i) {
                # Both at nothing measurable is even.
                r[i] = sleep_[i] > 0 ? prog[i] / sleep_[i] : (prog[i] > 0 ? 1e9 : 1)
                if (r[i] < lo) lo = r[i]; if (r[i] > hi) hi = r[i]
                pp[i] = prog[i]; ss[i] = sleep_[i]; ww[i] = wake[i]; ff[i] = first[i]
            }
            plo = 1e9; phi = 0; slo = 1e9; shi = 0
            for (i = 1; i <= n; ++i) {
                if (pp[i] < plo) plo = pp[i]; if (pp[i] > phi) phi = pp[i]
                if (ss[i] < slo) slo = ss[i]; if (ss[i] > shi) shi = ss[i]
            }
            printf "%-16s %-22s %-22s %-12s %-18s %s\n", c,
                sprintf("%.3f (%.3f-%.3f)", median(pp, n), plo, phi),
                sprintf("%.3f (%.3f-%.3f)", median(ss, n), slo, shi),
                sprintf("%.2f", median(ww, n)),
                sprintf("%.2f (%.2f-%.2f)", median(r, n), lo, hi),
                sprintf("%.1f", median(ff, n))
        }' "$results"
done
