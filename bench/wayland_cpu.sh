#!/usr/bin/env bash
# What the animation costs through SDL's own wayland driver: Weston (pixman,
# no GPU) nested in an Xvfb of 1920x1080, the program full-screen on it; the
# share of one core that the program, Weston and the Xvfb each take over
# 10 s after 3 s of start-up, as the median of RUNS runs (3 by default).
#   [RUNS=N] [BUILD=build/dev] bench/wayland_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/dev}
runs=${RUNS:-3}

# CPU time of a process in clock ticks (user and system).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

if [ "${1:-}" = --on-this-display ]; then
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 \
        --socket=orvelix-bench --idle-time=0 >/dev/null 2>&1 &
    weston=$!
    trap 'kill ${program:-} "$weston" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$runtime"' EXIT
    for _ in $(seq 100); do [ -S "$runtime/orvelix-bench" ] && break; sleep 0.1; done
    sleep 1
    WAYLAND_DISPLAY=orvelix-bench SDL_VIDEODRIVER=wayland "$build/orvelix" >/dev/null 2>&1 &
    program=$!
    sleep 3
    p0=$(ticks "$program") w0=$(ticks "$weston") x0=$(ticks "$XVFB_PID")
    sleep 10
    p1=$(ticks "$program") w1=$(ticks "$weston") x1=$(ticks "$XVFB_PID")
    hz=$(getconf CLK_TCK)
    # Percent of a core: ticks / hz / 10 s * 100.
    echo "$p0 $p1 $w0 $w1 $x0 $x1" | awk -v hz="$hz" '{
        printf "%.1f %.1f %.1f\n", ($2 - $1) * 10 / hz, ($4 - $3) * 10 / hz, ($6 - $5) * 10 / hz }'
    exit 0
fi

echo "SDL's wayland driver on Weston (pixman), 1920x1080, % of one core:"
printf '  %8s %8s %8s %8s\n' program weston Xvfb total
for _ in $(seq "$runs"); do
    XVFB_SCREEN=1920x1080x24 tests/with-xvfb.sh bench/wayland_cpu.sh --on-this-display
done | awk '{print $1, $2, $3, $1 + $2 + $3}' | sort -n -k4 |
    awk '{ r[NR] = $0 } END { split(r[int((NR + 1) / 2)], m, " ");
        printf "  %7.1f%% %7.1f%% %7.1f%% %7.1f%%  (median of %d)\n", m[1], m[2], m[3], m[4], NR }'
