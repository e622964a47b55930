#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the animation full-screen.
# Quit with x or Esc.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
install_packages cmake g++ libsdl2-dev libpng-dev libgif-dev libgtest-dev libbenchmark-dev

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvelix orvelix-render >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display to show it on: one orbit as an animated GIF instead.
    preview=build/preview.gif
    build/release/orvelix-render "$preview"
    echo "orvelix: no display here (DISPLAY and WAYLAND_DISPLAY are unset); wrote one orbit to $(pwd)/$preview"
    exit 0
fi
exec build/release/orvelix
