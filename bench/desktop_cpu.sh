#!/usr/bin/env bash
# What the running animation costs in CPU, the program and the X server
# together, on an Xvfb of each size: CPU seconds over a 10 s window after
# start-up, as a share of one core. The program counts with every process it
# starts (under Wine: the Wine server and its helpers too).
# Each size runs RUNS times (default 3) on a fresh Xvfb; the run with the
# median total is printed, with the lowest and highest totals beside it,
# because other work on the machine moves single runs by a tenth of a point.
#   [RUNS=N] bench/desktop_cpu.sh [PROGRAM [SIZE...]]
# PROGRAM may be a command with arguments, such as "tests/wine-run.sh orvelix.exe".
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/orvelix}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)
window_s=10
settle_s=${SETTLE_S:-3}
runs=${RUNS:-3}

# Nanoseconds the processes have run on a CPU, all their threads together.
cpu_ns() {
    local pid
    for pid in "$@"; do cat /proc/"$pid"/task/*/schedstat 2>/dev/null; done |
        awk '{ns += $1} END {printf "%d", ns}'
}

# Every process started for this run, found by a mark in its environment.
marked() {
    local p
    for p in /proc/[0-9]*; do
        grep -qzx "ORVELIX_BENCH_RUN=$1" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
    done
}

# One run on a fresh Xvfb of SIZE: prints "program-ns X-ns".
measure() {
    local size=$1 number_file xvfb mark app a0 x0 a1 x1
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
    mark="$size-$$-$RANDOM"
    # shellcheck disable=SC2086 # PROGRAM may carry arguments
    ORVELIX_BENCH_RUN=$mark DISPLAY=":$(head -n1 "$number_file")" $program >/dev/null 2>&1 &
    app=$!
    sleep "$settle_s"
    mapfile -t pids < <(marked "$mark")
    a0=$(cpu_ns "${pids[@]}"); x0=$(cpu_ns "$xvfb")
    sleep "$window_s"
    a1=$(cpu_ns "${pids[@]}"); x1=$(cpu_ns "$xvfb")
    mapfile -t pids < <(marked "$mark")
    kill "${pids[@]}" "$xvfb" 2>/dev/null || true
    wait "$app" "$xvfb" 2>/dev/null || true
    rm -f "$number_file"
    echo "$((a1 - a0)) $((x1 - x0))"
}

printf '%-10s %10s %10s %10s %18s\n' screen program X-server total "range of $runs runs"
for size in "${sizes[@]}"; do
    for _ in $(seq "$runs"); do measure "$size"; done |
        awk '{print $1, $2, $1 + $2}' | sort -n -k3 |
        awk -v s="$size" -v w="$window_s" '
            { a[NR] = $1; x[NR] = $2; t[NR] = $3 }
            END {
                m = int((NR + 1) / 2)
                printf "%-10s %9.2f%% %9.2f%% %9.2f%% %8.2f%% - %.2f%%\n", s,
                    a[m]/1e7/w, x[m]/1e7/w, t[m]/1e7/w, t[1]/1e7/w, t[NR]/1e7/w }'
done
