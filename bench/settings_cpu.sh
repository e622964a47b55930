#!/usr/bin/env bash
# What the settings cost, side by side on a 3840x2160 Xvfb (SIZE): the
# default, 100000 stars, and pixel sizes 2 and 4, each as bench/desktop_cpu.sh
# measures one run (program and X server over 10 s, then the frames a second
# over the next 5). The variants are interleaved: RUNS (default 3) rounds,
# each running every variant once in turn on a fresh Xvfb, so that the
# machine's drift touches all alike. Each variant is printed as the median
# and range of its runs, beside the median of its ratios to the default paired
# by round (the same round's default run), with their range; a frame rate
# under 95% of 20 a second is marked LOW and the script ends with 1. Given
# BEFORE, another build of the program (an earlier commit's), every setting
# is also measured on it in the same rounds, and each of its rows is paired
# with the same setting on PROGRAM instead: its ratio is before / now.
# HOST=weston or HOST=sway measures each run on that Wayland compositor
# instead, as bench/wayland_cpu.sh measures our own Wayland window system
# there (the server is then the compositor, with the Xvfb Weston is nested
# in).
#   [RUNS=N] [SIZE=WxH] [HOST=x11|weston|sway] bench/settings_cpu.sh [PROGRAM [BEFORE]]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
program=${1:-build/release/orvelix}
before=${2:-}
size=${SIZE:-3840x2160}
runs=${RUNS:-3}
host=${HOST:-x11}
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix-frame-counter orvelix-send-counter >/dev/null

# One run of COMMAND: "PROGRAM-NS SERVER-NS FRAMES/S" over the 10 s window.
# The session bus of each Xvfb says once, as root, that it keeps its
# descriptor limit; nothing else of the runs goes to stderr.
one_run() {
    local line
    case $host in
        x11) XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/desktop_cpu.sh --on-this-display "$1" \
                 2> >(grep -v 'Failed to set fd limit' >&2) ;;
        weston)
            line=$(ORVELIX_BENCH_COMMAND="$1" SIZE=$size XVFB_SCREEN="${size}x24" tests/with-xvfb.sh \
                       bench/wayland_cpu.sh --on-this-display ours 2> >(grep -v 'Failed to set fd limit' >&2))
            # Percent of a core over 10 s back to nanoseconds.
            echo "${line##*$'\n'}" | awk '{ printf "%.0f %.0f %s\n", $1 * 1e8, ($2 + $3) * 1e8, $4 }' ;;
        sway)
            line=$(ORVELIX_BENCH_COMMAND="$1" SIZE=$size bench/wayland_cpu.sh --on-sway ours)
            echo "$line" | awk '{ printf "%.0f %.0f %s\n", $1 * 1e8, $2 * 1e8, $3 }' ;;
        *) echo "settings_cpu: HOST is x11, weston or sway, not '$host'" >&2; exit 2 ;;
    esac
}

# Each variant: its label, the row it is paired with, and its command.
settings=("default|" "100000 stars|--stars 100000" "pixel size 2|--pixel-size 2"
          "pixel size 4|--pixel-size 4")
variants=()
for setting in "${settings[@]}"; do
    variants+=("${setting%%|*}|0|$program ${setting#*|}")
    [ -z "$before" ] ||
        variants+=("${setting%%|*}, before|$((${#variants[@]} - 1))|$before ${setting#*|}")
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
    for i in "${!variants[@]}"; do
        line=$(one_run "${variants[$i]#*|*|}")
        echo "$i $run $line" >>"$results"
    done
    echo "settings_cpu: round $run of $runs done" >&2
done

printf '%-22s %-10s %10s %18s %10s %10s %9s %20s\n' settings screen total "range of $runs" program \
    server frames/s "/ its pair, paired"
low=0
for i in "${!variants[@]}"; do
    pair=${variants[$i]#*|}
    pair=${pair%%|*}
    row=$(awk -v v="$i" -v p="$pair" -v label="${variants[$i]%%|*}" -v s="$size" "$median_of"'
        # Nanoseconds over the 10 s window as a share of one core.
        $1 == p { d[$2] = ($3 + $4) / 1e8 }
        $1 == v { t[$2] = ($3 + $4) / 1e8; own[$2] = $3 / 1e8; x[$2] = $4 / 1e8; f[$2] = $5 }
        END {
            for (r in t) if (d[r] > 0) q[r] = t[r] / d[r]
            total = median(t); tlo = lo; thi = hi; fps = median(f)
            printf "%-22s %-10s %9.2f%% %8.2f%% - %.2f%% %9.2f%% %9.2f%% %9.1f", label, s, total, tlo,
                thi, median(own), median(x), fps
            if (v > 0) { ratio = median(q); printf " %8.2fx (%.2f-%.2f)", ratio, lo, hi }
            printf "%s\n", fps < 19 ? " LOW" : ""
        }' "$results")
    echo "$row"
    [[ "$row" != *" LOW" ]] || low=1
done
[ "$low" = 0 ] || { echo "settings_cpu: a frame rate under 95% of 20 a second (LOW)" >&2; exit 1; }
