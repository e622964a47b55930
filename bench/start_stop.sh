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
# back, orvelix-frame-counter --stop PID --screen-back), with the peak
# resident memory of the process 2 s after its start. The first frame is
# given from the start and from the window shown. Beside it, the same with
# --seed 1 and with --background 000000, which should change nothing, and
# with --background 204080, a colour the server fills the window with while
# the program writes only the tiles it draws over, which at 7680x4320 may
# cost at most 1.15x the default's memory and 1.3x its first frame (their
# ratios to the default paired by round, median and range), and for
# a peer, grav from Debian's xscreensaver-data-extra on the root window
# (its stop to the process's end only: nothing repaints the root when it
# goes). Interleaved: RUNS rounds, each starting and stopping every program
# at both sizes in turn.
#   [RUNS=N] bench/start_stop.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
program=${1:-build/release/orvelix}
runs=${RUNS:-5}
counter=build/dev/bench/orvelix-frame-counter
# The settings that must cost nothing, and the peer: a Linux user's
# animation of the same kind, on the root window.
names=(orvelix orvelix-seed orvelix-background orvelix-204080 grav)
commands=("$program" "$program --seed 1" "$program --background 000000"
          "$program --background 204080" "/usr/libexec/xscreensaver/grav -root -delay 50000")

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
    source tools/install-packages.sh
    install_groups benchmarks
    cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
    cmake --preset dev >/dev/null && cmake --build --preset dev --target orvelix-frame-counter >/dev/null
fi

median_range() {  # prints "median (low-high)" of the numbers on stdin, or "-" for none
    sort -n | awk '$1 != "" {t[++n] = $1}
        END { if (n) printf "%7.1f ms (%.1f-%.1f)", t[int((n + 1) / 2)], t[1], t[n]; else print "-" }'
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
sizes=(1920x1080 7680x4320)
for run in $(seq "$runs"); do
    for size in "${sizes[@]}"; do
        for i in "${!names[@]}"; do
            start=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/start_stop.sh --start-time \
                        "${commands[$i]}" 2> >(grep -v 'Failed to set fd limit' >&2))
            # The peer draws on the root window, which nothing repaints when it goes.
            back=1
            [ "${names[$i]}" = grav ] && back=
            stop=$(SCREEN_BACK=$back XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/screensaver.sh \
                       --stop-time "${commands[$i]}" 2> >(grep -v 'Failed to set fd limit' >&2))
            echo "$size ${names[$i]} $run $start $stop" >>"$results"
        done
    done
    echo "start_stop: round $run of $runs done" >&2
done

# Each line: SIZE NAME ROUND WINDOW FIRST-FRAME PEAK-KB EXIT-US [BACK-US].
printf '%-10s %-18s %22s %22s %22s %22s %22s %12s\n' screen program "window shown" "first frame" \
    "frame after window" "SIGTERM to exit" "screen back" "peak memory"
for size in "${sizes[@]}"; do
    for name in "${names[@]}"; do
        rows=$(awk -v s="$size" -v n="$name" '$1 == s && $2 == n' "$results")
        printf '%-10s %-18s %22s %22s %22s %22s %22s %9.1f MB\n' "$size" "$name" \
            "$(echo "$rows" | awk '{print $4}' | median_range)" \
            "$(echo "$rows" | awk '{print $5}' | median_range)" \
            "$(echo "$rows" | awk '{print $5 - $4}' | median_range)" \
            "$(echo "$rows" | awk '{print $7 / 1000}' | median_range)" \
            "$(echo "$rows" | awk '$8 != "" {print $8 / 1000}' | median_range)" \
            "$(echo "$rows" | awk '{print $6 / 1000}' | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}')"
    done
done
echo
echo "The settings against the default, ratios paired by round: median (range)"
for size in "${sizes[@]}"; do
    for name in orvelix-seed orvelix-background orvelix-204080; do
        awk -v s="$size" -v n="$name" "$median_of"'
            $1 == s && $2 == "orvelix" { df[$3] = $5; dm[$3] = $6; de[$3] = $7 }
            $1 == s && $2 == n { f[$3] = $5; m[$3] = $6; e[$3] = $7 }
            END {
                for (r in f) { qf[r] = f[r] / df[r]; qm[r] = m[r] / dm[r]; qe[r] = e[r] / de[r] }
                line = sprintf("%-10s %-18s", s, n)
                x = median(qf); line = line sprintf(" first frame %.2fx (%.2f-%.2f)", x, lo, hi)
                x = median(qe); line = line sprintf("  exit %.2fx (%.2f-%.2f)", x, lo, hi)
                x = median(qm); line = line sprintf("  memory %.2fx (%.2f-%.2f)", x, lo, hi)
                print line
            }' "$results"
    done
done
# The chosen colour's targets at the largest size, on the medians of the
# paired ratios: over either, the script ends with 1.
awk -v s=7680x4320 "$median_of"'
    $1 == s && $2 == "orvelix" { df[$3] = $5; dm[$3] = $6 }
    $1 == s && $2 == "orvelix-204080" { f[$3] = $5; m[$3] = $6 }
    END {
        for (r in f) { qf[r] = f[r] / df[r]; qm[r] = m[r] / dm[r] }
        frame = median(qf); memory = median(qm)
        if (frame > 1.3 || memory > 1.15) {
            printf "OVER: --background 204080 at %s: first frame %.2fx (at most 1.3x), memory %.2fx (at most 1.15x)\n", s, frame, memory
            exit 1
        }
    }' "$results"
