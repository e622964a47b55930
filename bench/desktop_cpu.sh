#!/usr/bin/env bash
# What the running animation costs in CPU, the program and the X server
# together, on an Xvfb of each size: CPU seconds over a 10 s window after a
# second of start-up, as a share of one core.
#   bench/desktop_cpu.sh [PROGRAM [SIZE...]]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/orvelix}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)
window_s=10

# Nanoseconds the process has run on a CPU, all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d", ns}'; }

printf '%-10s %10s %10s %10s\n' screen program X-server total
for size in "${sizes[@]}"; do
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
    DISPLAY=":$(head -n1 "$number_file")" "$program" &
    app=$!
    sleep 1
    a0=$(cpu_ns "$app"); x0=$(cpu_ns "$xvfb")
    sleep "$window_s"
    a1=$(cpu_ns "$app"); x1=$(cpu_ns "$xvfb")
    kill "$app" "$xvfb" 2>/dev/null || true
    wait "$app" "$xvfb" 2>/dev/null || true
    rm -f "$number_file"
    awk -v s="$size" -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v w="$window_s" 'BEGIN {
        printf "%-10s %9.2f%% %9.2f%% %9.2f%%\n", s, a/1e7/w, x/1e7/w, (a+x)/1e7/w }'
done
