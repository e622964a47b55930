#!/usr/bin/env bash
# What the settings cost, side by side in one run on a 3840x2160 Xvfb: the
# default, 100000 stars, and pixel sizes 2 and 4, each as bench/desktop_cpu.sh
# measures it (program and X server, the median of RUNS runs). Given BEFORE,
# another build of the program (an earlier commit's), its default is measured
# in the same run, to show that the default costs what it cost.
#   [RUNS=N] bench/settings_cpu.sh [PROGRAM [BEFORE]]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/orvelix}
before=${2:-}
size=${SIZE:-3840x2160}

variants=("default|$program")
[ -n "$before" ] && variants+=("default, before|$before")
variants+=("100000 stars|$program --stars 100000"
           "pixel size 2|$program --pixel-size 2"
           "pixel size 4|$program --pixel-size 4")

printf '%-16s %-10s %10s %10s %10s %18s %9s\n' settings screen program X-server total "range of ${RUNS:-3} runs" frames/s
for variant in "${variants[@]}"; do
    label=${variant%%|*}
    command=${variant#*|}
    # The session bus of each Xvfb says once, as root, that it keeps its
    # descriptor limit; nothing else of the runs goes to stderr.
    bench/desktop_cpu.sh "$command" "$size" 2> >(grep -v 'Failed to set fd limit' >&2) |
        tail -n +2 | sed "s/^/$(printf '%-16s ' "$label")/"
done
