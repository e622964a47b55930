#!/usr/bin/env bash
# The program handed a 1920x1080 window (--window-id, as a screensaver
# framework runs it) against the plain full-screen program, in one run:
# CPU of program and X server over 10 s (bench/desktop_cpu.sh, RUNS runs
# each, median and range), then the time from SIGTERM to the process's end
# (median and range of RUNS runs each), as orvelix-frame-counter --stop
# sees it.
#   [RUNS=N] [BUILD=build/dev] bench/screensaver.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/dev}
runs=${RUNS:-5}
size=1920x1080
plain="$build/orvelix"
guest="bench/in-host-window.sh $size $build/bench/orvelix-host-window $build/orvelix"

# One run on the Xvfb that tests/with-xvfb.sh started: microseconds from
# SIGTERM to the end of PROGRAM, after 2 s of animation.
if [ "${1:-}" = --stop-time ]; then
    # In a process group of its own, so that whatever it starts stops with it.
    set -m
    # shellcheck disable=SC2086 # PROGRAM carries arguments
    $2 >/dev/null 2>&1 &
    program=$!
    trap 'kill -KILL -- "-$program" 2>/dev/null || true' EXIT
    sleep 2
    # The process that draws: the program proper (which orvelix becomes), or the one the wrapper
    # runs, found among the wrapper's own descendants (never by name, which
    # could match another run on the machine).
    drawer=$(readlink -f "$build/libexec/orvelix/orvelix")
    target=$program
    pending=$program
    while [ -n "$pending" ]; do
        next=""
        for p in $pending; do
            [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$drawer" ] && target=$p
            next="$next $(cat /proc/"$p"/task/*/children 2>/dev/null)"
        done
        pending=$(echo $next)
    done
    # Signalled and watched by one process that sees the end at once; with
    # SCREEN_BACK set (a full-screen program), also when the server has
    # drawn the whole screen again after the window went.
    build/dev/bench/orvelix-frame-counter --stop "$target" ${SCREEN_BACK:+--screen-back}
    exit 0
fi

echo "CPU, program and X server, $size:"
printf '  %-14s' "full screen"; RUNS=$runs bench/desktop_cpu.sh "$plain" "$size" | tail -n1
printf '  %-14s' "--window-id"; RUNS=$runs bench/desktop_cpu.sh "$guest" "$size" | tail -n1

stop_times() {
    for _ in $(seq "$runs"); do
        XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/screensaver.sh --stop-time "$1"
    done | sort -n | awk '{t[NR] = $1} END {
        printf "median %6.1f ms   range %.1f - %.1f ms\n", t[int((NR + 1) / 2)] / 1000,
            t[1] / 1000, t[NR] / 1000 }'
}
echo "From SIGTERM to exit:"
printf '  %-14s%s\n' "full screen" "$(stop_times "$plain")"
printf '  %-14s%s\n' "--window-id" "$(stop_times "$guest")"
