#!/usr/bin/env bash
# The program handed a 1920x1080 window (--window-id, as a screensaver
# framework runs it) against the plain full-screen program, interleaved:
# RUNS rounds, each running both in turn, each on a fresh Xvfb, for the CPU
# of program and X server over 10 s and the frames a second after it (one
# run of bench/desktop_cpu.sh), then for the time from SIGTERM to the
# process's end as orvelix-frame-counter --stop sees it. Printed: the median
# and range of each, and the window's ratios to full screen paired by round
# (median and range); a frame rate under 95% of 20 is marked LOW and the
# script ends with 1.
#   [RUNS=N] [BUILD=build/dev] bench/screensaver.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
build=${BUILD:-build/dev}
runs=${RUNS:-5}
size=1920x1080
plain="$build/orvelix"
guest="bench/probes/in_host_window.sh $size $build/bench/orvelix-host-window $build/orvelix"

# One run on the Xvfb that tests/with-xvfb.sh started: after 2 s of
# animation, the drawing process's peak resident memory in kB, then the
# microseconds from SIGTERM to the end of PROGRAM.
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
    peak=$(awk '/^VmHWM:/ {print $2}' /proc/"$target"/status)
    echo "${peak:-0} $(build/dev/bench/orvelix-frame-counter --stop "$target" ${SCREEN_BACK:+--screen-back})"
    exit 0
fi

cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix orvelix-host-window orvelix-frame-counter >/dev/null
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
    for kind in plain guest; do
        if [ "$kind" = plain ]; then command=$plain; else command=$guest; fi
        cpu=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/desktop_cpu.sh --on-this-display \
                  "$command" 2> >(grep -v 'Failed to set fd limit' >&2))
        stop=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/screensaver.sh --stop-time "$command")
        echo "$kind $run $cpu $stop" >>"$results"
    done
    echo "screensaver: round $run of $runs done" >&2
done

# Per kind: CPU (program + X server, % of one core), frames a second, the stop
# in ms, each the median and range of the runs; for --window-id, the median
# and range of its ratios to full screen paired by round.
table=$(awk -v size="$size" "$median_of"'
    { cpu[$1, $2] = ($3 + $4) / 1e8; fps[$1, $2] = $5; stop[$1, $2] = $7 / 1000; rounds[$2] = 1 }
    END {
        printf "%s           CPU (range)             frames/s  SIGTERM to exit (range)\n", size
        for (i = 1; i <= 2; ++i) {
            kind = i == 1 ? "plain" : "guest"
            delete c; delete f; delete t; delete qc; delete qt
            for (r in rounds) {
                c[r] = cpu[kind, r]; f[r] = fps[kind, r]; t[r] = stop[kind, r]
                qc[r] = c[r] / cpu["plain", r]; qt[r] = t[r] / stop["plain", r]
            }
            mc = median(c); clo = lo; chi = hi; mf = median(f); mt = median(t); tlo = lo; thi = hi
            printf "  %-12s %5.2f%% (%.2f-%.2f%%) %8.1f%s %7.1f ms (%.1f-%.1f)\n",
                i == 1 ? "full screen" : "--window-id", mc, clo, chi, mf, mf < 19 ? " LOW" : "", mt, tlo, thi
            if (i == 2) {
                rc = median(qc); rclo = lo; rchi = hi; rt = median(qt)
                printf "  %-12s CPU %.2fx (%.2f-%.2f), SIGTERM to exit %.2fx (%.2f-%.2f), paired by round\n",
                    "/ full screen", rc, rclo, rchi, rt, lo, hi
            }
        }
    }' "$results")
echo "$table"
[[ "$table" != *" LOW "* ]] || { echo "screensaver: a frame rate under 95% of 20 a second (LOW)" >&2; exit 1; }
