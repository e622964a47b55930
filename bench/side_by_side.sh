#!/usr/bin/env bash
# The program alone beside another build of it, at the same time, so that
# whatever the machine does meanwhile touches both alike: in each of RUNS
# rounds (7 by default) PROGRAM, BEFORE and PROGRAM again start together,
# each full-screen on a headless sway of its own (pixman, one output of
# SIZE, 1920x1080 unless set, bench/lib/headless_sway.sh), and are measured
# over the same WINDOW seconds (20) after 3 s of start-up: each one's share of a
# core (its threads' schedstat), its wake-ups (voluntary context switches)
# and the frames it sent (its bursts of writes to sway,
# bench/probes/send_counter.cpp). Printed: each one's median and range, and
# paired by round PROGRAM / BEFORE (both runs of PROGRAM against the same
# round's BEFORE) and PROGRAM / PROGRAM (the first run against the second:
# what the method cannot tell apart). A rate under 95% of 20 frames a
# second is marked LOW and the script ends with 1.
# Three programs and three compositors run at once, so the machine is less
# idle than when bench/wayland_cpu.sh runs each alone: a wake-up there
# costs less, and the frame's own work weighs more in the ratio.
#   [RUNS=N] [WINDOW=S] [SIZE=WxH] [BUILD=build/dev] bench/side_by_side.sh PROGRAM BEFORE
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
source bench/lib/headless_sway.sh
[ $# -eq 2 ] || { echo "usage: bench/side_by_side.sh PROGRAM BEFORE" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "bench/side_by_side.sh: runs sway as nobody, so it needs root" >&2; exit 2; }
build=${BUILD:-build/dev}
runs=${RUNS:-7}
seconds=${WINDOW:-20}
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix-send-counter >/dev/null
counter="$(realpath "$build")/bench/liborvelix-send-counter.so"
names=(program before program-again)
commands=("$1" "$2" "$1")
results=$(mktemp)
pids=()
sways=()
runtimes=()
stop_round() {
    kill "${pids[@]}" "${sways[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "${runtimes[@]}"
    pids=() sways=() runtimes=()
}
trap 'stop_round; rm -f "$results"' EXIT

sends() { od -An -t u8 "$1" 2>/dev/null || echo 0; }
for round in $(seq "$runs"); do
    for k in "${!commands[@]}"; do
        start_headless_sway bench/side_by_side.sh
        sways+=("$sway")
        runtimes+=("$runtime")
        read -r -a command <<<"${commands[$k]}"
        env -u DISPLAY ORVELIX_SEND_COUNT_FILE="$runtime/sends" ORVELIX_SEND_COUNT_GAP_MS=12.5 \
            LD_PRELOAD="$counter" ORVELIX_WINDOW_SYSTEM=wayland "${command[@]}" \
            >/dev/null 2>"$runtime/program.err" &
        pids+=($!)
    done
    sleep 3
    start=()
    for k in "${!pids[@]}"; do
        start[k]="$(cpu_ns "${pids[$k]}") $(sends "${runtimes[$k]}/sends") $(wakes "${pids[$k]}")"
    done
    sleep "$seconds"
    for k in "${!pids[@]}"; do
        kill -0 "${pids[$k]}" 2>/dev/null || {
            echo "bench/side_by_side.sh: ${names[$k]} ended early: $(head -c 300 "${runtimes[$k]}/program.err")" >&2
            exit 1
        }
        # NAME ROUND PERCENT-OF-A-CORE FRAMES/S WAKES/S
        echo "${names[$k]} $round ${start[k]} $(cpu_ns "${pids[$k]}") $(sends "${runtimes[$k]}/sends")" \
            "$(wakes "${pids[$k]}")" | awk -v s="$seconds" '{
            printf "%s %s %.4f %.1f %.1f\n", $1, $2, ($6 - $3) / s / 1e7, ($7 - $4) / s, ($8 - $5) / s }' \
            >>"$results"
    done
    stop_round
    echo "side_by_side: round $round of $runs done" >&2
done

echo "Side by side on three headless sways (pixman), ${SIZE:-1920x1080}: % of one core over ${seconds} s,"
echo "median (range) of $runs rounds; frames and wake-ups a second; ratios paired by round:"
awk -v labels="PROGRAM ($1)|BEFORE ($2)|PROGRAM again" "$median_of"'
    { cost[$1, $2] = $3; fps[$1, $2] = $4; wake[$1, $2] = $5; rounds[$2] = 1 }
    END {
        split(labels, label, "|"); split("program before program-again", name, " ")
        low = 0
        for (i = 1; i <= 3; ++i) {
            delete c; delete f; delete w
            for (r in rounds) { c[r] = cost[name[i], r]; f[r] = fps[name[i], r]; w[r] = wake[name[i], r] }
            m = median(c); clo = lo; chi = hi
            rate = median(f)
            printf "  %-40s %6.3f%% (%.3f-%.3f) %6.1f frames/s %6.1f wakes/s%s\n", label[i], m, clo, chi,
                rate, median(w), rate < 19 ? " LOW" : ""
            if (rate < 19) low = 1
        }
        n = 0
        for (r in rounds) {
            if (cost["before", r] > 0) {
                q[++n] = cost["program", r] / cost["before", r]
                q[++n] = cost["program-again", r] / cost["before", r]
            }
            if (cost["program-again", r] > 0) same[r] = cost["program", r] / cost["program-again", r]
        }
        printf "  %-40s %6.2fx (%.2f-%.2f)\n", "PROGRAM / BEFORE", median(q), lo, hi
        printf "  %-40s %6.2fx (%.2f-%.2f)\n", "PROGRAM / PROGRAM", median(same), lo, hi
        exit low
    }' "$results" || { echo "side_by_side: a frame rate under 95% of 20 a second (LOW)" >&2; exit 1; }
