# shellcheck shell=bash
# What the benchmarks measure a process by, and their one summary statistic.

# Nanoseconds the processes have run on a CPU, all their threads together
# (%.0f: mawk's %d stops at 2^31).
cpu_ns() {
    local pid
    for pid in "$@"; do cat /proc/"$pid"/task/*/schedstat 2>/dev/null || true; done |
        awk '{ns += $1} END {printf "%.0f", ns}'
}

# The times the process's threads have gone to sleep: its wake-ups.
wakes() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches/ {n += $2} END {printf "%.0f", n}'
}

# The mapping's floor in place, in microseconds a frame, for the default
# field: each mapping after a frame's sleep as the program makes it, at the
# machine's widest vectors (BM_BareArithmeticAvx2AfterSleep, else
# BM_BareArithmeticAfterSleep), from the benchmarks in BUILD (build/dev
# unless given): "MICROSECONDS AVX2|SSE2".
mapping_in_place() {
    "${1:-build/dev}"/bench/orvelix-bench --benchmark_format=json \
        --benchmark_filter='BM_BareArithmetic(Avx2)?AfterSleep/4028/' 2>/dev/null |
        python3 -c '
import json, sys
# Read by name: the AVX2 mapping where the CPU ran it, else the SSE2 one.
times = {b["name"].split("/")[0]: b["real_time"] / 1000
         for b in json.load(sys.stdin)["benchmarks"] if not b.get("error_occurred")}
if "BM_BareArithmeticAvx2AfterSleep" in times:
    print("%.1f AVX2" % times["BM_BareArithmeticAvx2AfterSleep"])
else:
    print("%.1f SSE2" % times["BM_BareArithmeticAfterSleep"])'
}

# For awk programs: put "$median_of" before the program. median(a) is the
# median of the values of array a (the lower middle of an even count, a
# value some round measured); it leaves lo and hi at the least and greatest
# of them.
# shellcheck disable=SC2034 # used by the scripts that source this
median_of='
    function median(a,   k, m, j, w, n) {
        n = 0; for (j in a) w[++n] = a[j]
        for (j = 2; j <= n; ++j) { m = w[j]; for (k = j - 1; k > 0 && w[k] > m; --k) w[k + 1] = w[k]; w[k + 1] = m }
        lo = w[1]; hi = w[n]; return w[int((n + 1) / 2)]
    }'
