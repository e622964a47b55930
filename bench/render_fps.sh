#!/usr/bin/env bash
# Frames per second of orvelix-render at 1920 x 1080: writing only the last
# frame, and writing every frame into an animated GIF.
#   bench/render_fps.sh [RENDER]
set -euo pipefail
cd "$(dirname "$0")/.."
render=${1:-build/release/orvelix-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fps() {  # FRAMES OUTPUT
    local start end
    start=$(date +%s.%N)
    "$render" --width 1920 --height 1080 --seed 1766400000 --frames "$1" "$work/$2"
    end=$(date +%s.%N)
    awk -v n="$1" -v a="$start" -v b="$end" 'BEGIN { printf "%8.0f frames/s", n / (b - a) }'
}

printf 'last frame only (PNG, 5000 frames): %s\n' "$(fps 5000 last.png)"
printf 'every frame into a GIF (1000 frames): %s\n' "$(fps 1000 all.gif)"
