#!/usr/bin/env bash
# How long the full-screen program takes to show its first frame, and to end
# after SIGTERM, at 1920x1080 and at 7680x4320, each on a fresh Xvfb: the
# median and range of RUNS runs (default 5). The window shown is the first
# burst of drawing the X server sees after the start (orvelix-frame-counter
# --times); the first frame is the last burst that covers most of the screen
# before the first that covers little: the first frame draws every star, so
# its put spans the screen, as do the window's appearance and its black
# before it, while each later frame puts only what moved. It comes one timer
# period (50 ms) after the window at best. The stop is timed as
# bench/screensaver.sh times it, to the process's end and to the server's
# repainting of the whole screen once the window has gone (the screen given
# back, orvelix-frame-counter --stop PID --screen-back).
#   [RUNS=N] bench/start_stop.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/orvelix}
runs=${RUNS:-5}
counter=build/dev/bench/orvelix-frame-counter

# One start on the Xvfb that tests/with-xvfb.sh started: milliseconds from
# the program's start to the window's first appearance and to its first frame.
if [ "${1:-}" = --start-time ]; then
    set -m
    times=$(mktemp)
    trap 'rm -f "$times"' EXIT
    "$counter" --times 6 >"$times" &
    counting=$!
    sleep 0.5  # the counter's connection is made
    start=$(date +%s%N)
    # shellcheck disable=SC2086 # PROGRAM carries arguments
    $2 >/dev/null 2>&1 &
    drawing=$!
    trap 'kill -KILL -- "-$drawing" 2>/dev/null || true; rm -f "$times"' EXIT
    wait "$counting" || { echo "start_stop: no frame within 30 s" >&2; exit 1; }
    kill -TERM "$drawing"
    wait "$drawing" || true
    awk -v s="$start" '$1 > s { n++; t[n] = ($1 - s) / 1e6; share[n] = $2 }
        END {
            for (i = 2; i <= n && share[i] >= 0.5; i++) {}
            if (i > n) { print "start_stop: no frame that put only what moved" > "/dev/stderr"; exit 1 }
            printf "%.1f %.1f\n", t[1], t[i - 1]
        }' "$times"
    exit 0
fi

if [ -z "${BUILT:-}" ]; then
    cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
    cmake --preset dev >/dev/null && cmake --build --preset dev --target orvelix-frame-counter >/dev/null
fi

median_range() {  # prints "median (low-high)" of the numbers on stdin
    sort -n | awk '{t[NR] = $1} END { printf "%7.1f ms (%.1f-%.1f)", t[int((NR + 1) / 2)], t[1], t[NR] }'
}

printf '%-10s %26s %26s %26s %26s\n' screen "window shown" "first frame" "SIGTERM to exit" \
    "SIGTERM to screen back"
for size in 1920x1080 7680x4320; do
    starts=$(for _ in $(seq "$runs"); do
                 XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/start_stop.sh --start-time "$program" \
                     2> >(grep -v 'Failed to set fd limit' >&2)
             done)
    stops=$(for _ in $(seq "$runs"); do
                SCREEN_BACK=1 XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/screensaver.sh \
                    --stop-time "$program" \
                    2> >(grep -v 'Failed to set fd limit' >&2)
            done)
    printf '%-10s %26s %26s %26s %26s\n' "$size" \
        "$(echo "$starts" | cut -d' ' -f1 | median_range)" \
        "$(echo "$starts" | cut -d' ' -f2 | median_range)" \
        "$(echo "$stops" | awk '{print $1 / 1000}' | median_range)" \
        "$(echo "$stops" | awk '{print $2 / 1000}' | median_range)"
done
