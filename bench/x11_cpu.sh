#!/usr/bin/env bash
# The animation's CPU on X, next to the least it could cost and to what a
# Linux user would run instead, all measured in the same runs: RUNS (default
# 5) rounds per screen size, each running every program once in turn on a
# fresh Xvfb, so that the machine's drift touches all alike.
#   orvelix          the program on its X11 window system, and on SDL's
#   lean-reference   orvelix-lean-x11: the same pixels with only what a frame
#                    needs (bench/references/lean_x11.cpp)
#   grav, attraction from Debian's xscreensaver-data-extra, drawing on the root
#                    window with -delay 50000 (50 ms between frames plus each
#                    frame's own time, so a little under 20 a second)
#   X11-floor, SDL-floor  one 8 x 8 image 20 times a second
# For each: program plus X server, median and range; the frames per second
# that reached the screen (bench/probes/frame_counter.cpp, in the 5 s after each CPU
# window), a row under 95% of 20 marked LOW and the script ending with 1;
# and, for the program, the median of its ratios to the lean reference
# paired by round (the same round's run of each), with their range.
# Last, the sum of the parts no frame can go without, each from the same
# rounds: the wake-ups (the X11 floor's own share), one put's share of the
# server (the X11 floor's), the server's copying of the changed tiles (the
# lean reference's server share beyond the floor's) and the mapping's
# floating point at the machine's widest vectors in place, each mapping
# after a frame's sleep as the program makes it
# (BM_BareArithmeticAvx2AfterSleep, else BM_BareArithmeticAfterSleep) and
# the frame's pixel writes in place, each write a moved image makes straight
# into a screen of the size after a frame's sleep (BM_PixelWritesAfterSleep),
# each run once in every round.
#   [RUNS=N] [BASELINE=PROGRAM] bench/x11_cpu.sh [SIZE...]
#                     (default 1024x768 1920x1080 3840x2160 7680x4320)
# BASELINE adds another build of orvelix (an earlier commit's, say) to the
# same rounds, so that a change is measured against it in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
source bench/lib/measures.sh
install_groups benchmarks
runs=${RUNS:-5}
forget_other_generator build/release
forget_other_generator build/dev
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix-present-floor orvelix-x11-present-floor \
    orvelix-lean-x11 orvelix-frame-counter orvelix-bench >/dev/null

hacks=/usr/libexec/xscreensaver
names=("orvelix" "lean-reference" "orvelix-on-SDL" "grav" "attraction" "X11-floor" "SDL-floor")
commands=("build/release/orvelix"
          "build/dev/bench/orvelix-lean-x11"
          "env ORVELIX_WINDOW_SYSTEM=sdl build/release/orvelix"
          "$hacks/grav -root -delay 50000"
          "$hacks/attraction -root -delay 50000"
          "build/dev/bench/orvelix-x11-present-floor"
          "build/dev/bench/orvelix-present-floor")
if [ -n "${BASELINE:-}" ]; then
    names=("baseline" "${names[@]}")
    commands=("$BASELINE" "${commands[@]}")
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160 7680x4320)

# Microseconds of a frame's pixel writes at SIZE, in place.
writes_in_place() {
    build/dev/bench/orvelix-bench --benchmark_format=json \
        --benchmark_filter="BM_PixelWritesAfterSleep/${1%x*}/${1#*x}/" 2>/dev/null |
        python3 -c 'import json, sys; print("%.1f" % (json.load(sys.stdin)["benchmarks"][0]["real_time"] / 1000))'
}

results=$(mktemp)
table=$(mktemp)
trap 'rm -f "$results" "$table"' EXIT
for size in "${sizes[@]}"; do
    for run in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            line=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/desktop_cpu.sh \
                       --on-this-display "${commands[$i]}" 2> >(grep -v 'Failed to set fd limit' >&2))
            echo "$size ${names[$i]} $run $line" >>"$results"
        done
        echo "$size mapping $run $(mapping_in_place build/dev)" >>"$results"
        echo "$size writes $run $(writes_in_place "$size")" >>"$results"
        echo "x11_cpu: $size, round $run of $runs done" >&2
    done
done

{
echo "CPU of one core, program + X server: median of $runs interleaved runs (range);"
echo "frames per second that reached the screen, median; the program against the lean"
echo "reference, median of the ratios of each round (range)"
for size in "${sizes[@]}"; do
    echo
    printf '%-10s %-15s %8s %15s %9s %9s %9s %18s\n' "$size" program total range own X-server frames/s "/ lean reference"
    for name in "${names[@]}"; do
        awk -v s="$size" -v n="$name" "$median_of"'
            $1 == s && $2 == n { own[$3] = $4 / 1e8; x[$3] = $5 / 1e8; f[$3] = $6 }
            $1 == s && $2 == "lean-reference" { lean[$3] = ($4 + $5) / 1e8 }
            END {
                for (r in own) { t[r] = own[r] + x[r]; if (lean[r] > 0) q[r] = t[r] / lean[r] }
                total = median(t); tlo = lo; thi = hi
                fps = median(f)
                printf "%-10s %-15s %7.2f%% %6.2f-%.2f%% %8.2f%% %8.2f%% %9.1f%s", "", n, total, tlo, thi,
                    median(own), median(x), fps, fps < 19 ? " LOW" : ""
                if (n == "orvelix" || n == "baseline") {
                    ratio = median(q); printf " %8.2fx (%.2f-%.2f)", ratio, lo, hi
                }
                printf "\n"
            }' "$results"
    done
    # The parts no frame can go without, from the medians of the same rounds.
    awk -v s="$size" "$median_of"'
        $1 == s && $2 == "mapping" { mu[$3] = $4; width = $5 }
        $1 == s && $2 == "writes" { wu[$3] = $4 }
        $1 == s && $2 == "X11-floor" { fo[$3] = $4 / 1e8; fx[$3] = $5 / 1e8 }
        $1 == s && $2 == "lean-reference" { lx[$3] = $5 / 1e8 }
        $1 == s && $2 == "orvelix" { o[$3] = ($4 + $5) / 1e8 }
        END {
            us = median(mu); mapping = us * 20 / 1e4  # microseconds a frame, 20 frames a second
            ws = median(wu); writes = ws * 20 / 1e4
            wake = median(fo); put = median(fx); copy = median(lx) - put
            sum = wake + put + copy + mapping + writes
            printf "%-10s %-15s %7.2f%%   wake-ups %.2f%% + one put %.2f%% + tiles copied %.2f%% + mapping in place %.3f%% (%.1f us a frame, %s) + pixel writes in place %.3f%% (%.1f us)\n",
                "", "irreducible", sum, wake, put, copy, mapping, us, width, writes, ws
            printf "%-10s %-15s %7.2fx\n", "", "orvelix / sum", median(o) / sum
        }' "$results"
done
} | tee "$table"
! grep -q ' LOW' "$table" || { echo "x11_cpu: a frame rate under 95% of 20 a second (LOW)" >&2; exit 1; }
