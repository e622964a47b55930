#!/usr/bin/env bash
# Frames per second of orvelix-render at 1920 x 1080: writing only the last
# frame, and writing every frame into an animated GIF. The rate is the
# marginal one: N more frames over the time they add, from a run of N and a
# run of 2N frames, so that start-up and the last file's encoding, which
# both runs pay once, are not counted. The rate with them is shown beside it.
#   bench/render_fps.sh [RENDER]
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build/release/orvelix-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() {  # FRAMES OUTPUT
    local start end
    start=$(date +%s.%N)
    "$render" --width 1920 --height 1080 --seed 1766400000 --frames "$1" "$work/$2"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}

fps() {  # FRAMES OUTPUT
    local once twice
    once=$(seconds "$1" "$2")
    twice=$(seconds "$(($1 * 2))" "$2")
    awk -v n="$1" -v a="$once" -v b="$twice" \
        'BEGIN { printf "%8.0f frames/s (with start-up and the last encode: %.0f)", n / (b - a), 2 * n / b }'
}

printf 'last frame only (PNG, 5000 more frames): %s\n' "$(fps 5000 last.png)"
printf 'every frame into a GIF (1000 more frames): %s\n' "$(fps 1000 all.gif)"
