#!/usr/bin/env bash
# What the running animation costs in CPU, the program and the X server
# together, on an Xvfb of each size: CPU seconds over a 10 s window after
# start-up, as a share of one core. The program counts with every process it
# starts (under Wine: the Wine server and its helpers too).
# Each size runs RUNS times (default 3) on a fresh Xvfb; the run with the
# median total is printed, with the lowest and highest totals beside it,
# because other work on the machine moves single runs by a tenth of a point.
# Beside the cost, the frames per second that reached the screen, counted by
# bench/probes/frame_counter.cpp from the X server's damage in the 5 s right after
# the CPU window (outside it, so that the counter's own cost and the
# server's work for it are no one's), so that a program drawing less often
# cannot look cheaper: a rate under 95% of ASKED_FPS (default 20, the
# frames a second the program was asked for) is marked "LOW" and the script
# ends with 1. (The lenses stay on their pixels in one to four frames of an
# orbit's two hundred, as the ticks fall, and such a frame shows nothing:
# 19.8-19.9 is the program's full rate.)
# Everything a run starts is stopped when it ends, on Ctrl-C too.
#   [RUNS=N] [ASKED_FPS=F] bench/desktop_cpu.sh [PROGRAM [SIZE...]]
# PROGRAM may be a command with arguments, such as "tests/wine-run.sh orvelix.exe".
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
window_s=10
count_s=5
asked_fps=${ASKED_FPS:-20}
settle_s=${SETTLE_S:-3}
runs=${RUNS:-3}
counter=${COUNTER:-build/dev/bench/orvelix-frame-counter}

# Every process started for this run, found by a mark in its environment.
marked() {
    local p
    for p in /proc/[0-9]*; do
        grep -qzx "ORVELIX_BENCH_RUN=$1" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
    done
    return 0
}

# Stops every process of the run: politely, then for good.
stop_marked() {
    local pids
    mapfile -t pids < <(marked "$1")
    [ ${#pids[@]} -gt 0 ] || return 0
    kill "${pids[@]}" 2>/dev/null || true
    sleep 0.5
    mapfile -t pids < <(marked "$1")
    [ ${#pids[@]} -gt 0 ] && kill -KILL "${pids[@]}" 2>/dev/null
    return 0
}

# One run, on the Xvfb that tests/with-xvfb.sh started for it: prints
# "program-ns X-ns frames-per-second".
if [ "${1:-}" = --on-this-display ]; then
    program=$2
    mark="$$-$RANDOM"
    trap 'stop_marked "$mark"' EXIT
    trap 'exit 130' INT TERM
    # shellcheck disable=SC2086 # PROGRAM may carry arguments
    ORVELIX_BENCH_RUN=$mark $program >/dev/null 2>&1 &
    sleep "$settle_s"
    mapfile -t pids < <(marked "$mark")
    a0=$(cpu_ns "${pids[@]}")
    x0=$(cpu_ns "$XVFB_PID")
    sleep "$window_s"
    a1=$(cpu_ns "${pids[@]}")
    x1=$(cpu_ns "$XVFB_PID")
    # A burst ends after a quarter of the asked interval without drawing.
    frames=$("$counter" "$count_s" "$(awk -v f="$asked_fps" 'BEGIN { print 250 / f }')") ||
        { echo "desktop_cpu: the frame counter failed" >&2; exit 1; }
    echo "$((a1 - a0)) $((x1 - x0)) ${frames%% *}"
    exit 0
fi

program=${1:-build/release/orvelix}
shift || true
if [ -z "${COUNTER:-}" ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target orvelix-frame-counter >/dev/null
fi

# Under Wine, one prefix for every run, made before any is measured: a prefix
# made inside a run would be counted, its processes coming and going.
if [[ "$program" == *wine-run.sh* ]] && [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(mktemp -d /tmp/orvelix-bench-wine.XXXXXX)
    export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
    wineboot --init >/dev/null 2>&1 || { echo "desktop_cpu: wineboot failed" >&2; exit 1; }
    wineserver -w
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)

printf '%-10s %10s %10s %10s %18s %9s\n' screen program X-server total "range of $runs runs" frames/s
low=0
for size in "${sizes[@]}"; do
    row=$(for _ in $(seq "$runs"); do
        XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/desktop_cpu.sh --on-this-display "$program"
    done |
        # %.0f: mawk prints sums past 2^31 as 2.1e+09, which sort -n misorders.
        awk '{printf "%.0f %.0f %.0f %s\n", $1, $2, $1 + $2, $3}' | sort -n -k3 |
        awk -v s="$size" -v w="$window_s" -v asked="$asked_fps" '
            { a[NR] = $1; x[NR] = $2; t[NR] = $3; f[NR] = $4 }
            END {
                m = int((NR + 1) / 2)
                printf "%-10s %9.2f%% %9.2f%% %9.2f%% %8.2f%% - %.2f%% %9.1f%s\n", s,
                    a[m]/1e7/w, x[m]/1e7/w, t[m]/1e7/w, t[1]/1e7/w, t[NR]/1e7/w, f[m],
                    f[m] < 0.95 * asked ? " LOW" : "" }')
    echo "$row"
    [[ "$row" != *" LOW" ]] || low=1
done
[ "$low" = 0 ] || { echo "desktop_cpu: a frame rate under 95% of $asked_fps a second" >&2; exit 1; }
