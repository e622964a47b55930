#!/usr/bin/env bash
# What the animation costs on a Wayland compositor: Weston (pixman, no GPU)
# nested in an Xvfb of 1920x1080, the program full-screen on it, on our own
# Wayland window system and on SDL's wayland driver, side by side in the same
# interleaved rounds (RUNS, 3 by default, each on a fresh Xvfb and Weston);
# the share of one core that the program, Weston and the Xvfb each take over
# 10 s after 3 s of start-up, the median round of each.
#   [RUNS=N] [BUILD=build/dev] bench/wayland_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/dev}
runs=${RUNS:-3}

# Nanoseconds the process has run on a CPU, all its threads together.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f", ns}'; }

if [ "${1:-}" = --on-this-display ]; then
    variant=$2
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 \
        --socket=orvelix-bench --idle-time=0 >/dev/null 2>&1 &
    weston=$!
    trap 'kill ${program:-} "$weston" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
    for _ in $(seq 100); do [ -S "$runtime/orvelix-bench" ] && break; sleep 0.1; done
    sleep 1
    case $variant in
        ours) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench ORVELIX_WINDOW_SYSTEM=wayland \
                  "$build/orvelix" >/dev/null 2>&1 & ;;
        sdl) env -u DISPLAY WAYLAND_DISPLAY=orvelix-bench SDL_VIDEODRIVER=wayland \
                 ORVELIX_WINDOW_SYSTEM=sdl "$build/orvelix" >/dev/null 2>&1 & ;;
    esac
    program=$!
    sleep 3
    p0=$(cpu_ns "$program") w0=$(cpu_ns "$weston") x0=$(cpu_ns "$XVFB_PID")
    sleep 10
    p1=$(cpu_ns "$program") w1=$(cpu_ns "$weston") x1=$(cpu_ns "$XVFB_PID")
    # Percent of a core: ns / 1e9 / 10 s * 100.
    echo "$p0 $p1 $w0 $w1 $x0 $x1" | awk '{
        printf "%.2f %.2f %.2f\n", ($2 - $1) / 1e8, ($4 - $3) / 1e8, ($6 - $5) / 1e8 }'
    exit 0
fi

names=(ours sdl)
labels=("our Wayland window system" "SDL's wayland driver")
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for _ in $(seq "$runs"); do
    for name in "${names[@]}"; do
        echo "$name $(XVFB_SCREEN=1920x1080x24 tests/with-xvfb.sh bench/wayland_cpu.sh --on-this-display "$name" 2> >(grep -v 'Failed to set fd limit' >&2))" >>"$results"
    done
done
echo "On Weston (pixman) nested in an Xvfb, 1920x1080, % of one core, median of $runs rounds:"
printf '  %-28s %8s %8s %8s %8s\n' "" program weston Xvfb total
for i in "${!names[@]}"; do
    awk -v n="${names[$i]}" '$1 == n {print $2, $3, $4, $2 + $3 + $4}' "$results" | sort -n -k4 |
        awk -v label="${labels[$i]}" '{ r[NR] = $0 } END { split(r[int((NR + 1) / 2)], m, " ");
            printf "  %-28s %7.2f%% %7.2f%% %7.2f%% %7.2f%%\n", label, m[1], m[2], m[3], m[4] }'
done
