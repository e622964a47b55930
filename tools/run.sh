#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the animation full-screen.
# Quit with x or Esc. CXX=clang++ builds with clang instead of g++.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
compiler=g++
build=build/release
case "${CXX:-}" in
    *clang*) compiler=clang; build=build/release-clang ;;
esac
install_packages cmake "$compiler" libsdl2-dev libpng-dev libgif-dev

cmake --preset release -B "$build" >/dev/null
mkdir -p "$build"
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    echo "orvelix: the build failed (log above, also in $build/build.log)" >&2
    exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display to show it on: one orbit as an animated GIF instead.
    preview=build/preview.gif
    "$build/orvelix-render" "$preview"
    echo "orvelix: no display here (DISPLAY and WAYLAND_DISPLAY are unset); wrote one orbit to $(pwd)/$preview"
    exit 0
fi
exec "$build/orvelix"
