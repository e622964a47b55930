#!/usr/bin/env bash
# The animation's CPU on X, next to what a Linux user would run instead,
# slowed to about the same rate (grav and attraction from Debian's
# xscreensaver-data-extra, drawing on the root window with -delay 50000: 50 ms
# between frames plus each frame's own time, so a little under 20 a second;
# their rate is not measured here, so a cheaper-looking hack may only be
# drawing less often) and
# to the floors of both window systems (one 8 x 8 image 20 times a second),
# all measured in the same runs: RUNS (default 5) rounds per screen size,
# each running every program once in turn on a fresh Xvfb, so that the
# machine's drift touches all alike. Prints the median of program plus X
# server, with the range beside it.
#   [RUNS=N] [BASELINE=PROGRAM] bench/x11_cpu.sh [SIZE...]
#                               (default 1024x768 1920x1080 3840x2160)
# BASELINE adds another build of orvelix (an earlier commit's, say) to the
# same rounds, so that a change is measured against it in one run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
install_packages xscreensaver-data-extra xvfb
runs=${RUNS:-5}
forget_other_generator build/release
forget_other_generator build/dev
cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvelix-present-floor orvelix-x11-present-floor >/dev/null

hacks=/usr/libexec/xscreensaver
names=("orvelix" "orvelix-on-SDL" "grav" "attraction" "X11-floor" "SDL-floor")
commands=("build/release/orvelix"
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
[ ${#sizes[@]} -gt 0 ] || sizes=(1024x768 1920x1080 3840x2160)

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for size in "${sizes[@]}"; do
    for run in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            line=$(XVFB_SCREEN="${size}x24" tests/with-xvfb.sh bench/desktop_cpu.sh \
                       --on-this-display "${commands[$i]}")
            echo "$size ${names[$i]} $line" >>"$results"
        done
        echo "x11_cpu: $size, round $run of $runs done" >&2
    done
done

echo "CPU of one core, program + X server; median of $runs interleaved runs (range)"
printf '%-10s' screen
for name in "${names[@]}"; do printf ' %22s' "$name"; done
echo
for size in "${sizes[@]}"; do
    printf '%-10s' "$size"
    for name in "${names[@]}"; do
        awk -v s="$size" -v n="$name" '$1 == s && $2 == n {print ($3 + $4) / 1e8}' "$results" |
            sort -n | awk '{t[NR] = $1} END {m = int((NR + 1) / 2);
                printf " %7.2f%% (%.2f-%.2f)", t[m], t[1], t[NR]}'
    done
    echo
done
