#!/usr/bin/env bash
# What the running animation costs in CPU, the program and the X server
# together, on an Xvfb of each size: CPU seconds over a 10 s window after
# start-up, as a share of one core. The program counts with every process it
# starts (under Wine: the Wine server and its helpers too).
#   bench/desktop_cpu.sh [PROGRAM [SIZE...]]
# PROGRAM may be a command with arguments, such as "tests/wine-run.sh orvelix.exe".
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/orvelix}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)
window_s=10
settle_s=${SETTLE_S:-3}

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

printf '%-10s %10s %10s %10s\n' screen program X-server total
for size in "${sizes[@]}"; do
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
    mark="$size-$$-$RANDOM"
    # shellcheck disable=SC2086 # PROGRAM may carry arguments
    ORVELIX_BENCH_RUN=$mark DISPLAY=":$(head -n1 "$number_file")" $program &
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
    awk -v s="$size" -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v w="$window_s" 'BEGIN {
        printf "%-10s %9.2f%% %9.2f%% %9.2f%%\n", s, a/1e7/w, x/1e7/w, (a+x)/1e7/w }'
done
