#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the animation full-screen.
# Quit with x or Esc. CXX=clang++ builds with clang instead of g++.
#   tools/run.sh --web  builds the browser page and serves it on 127.0.0.1
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh

case "${1:-}" in
    "") ;;
    --web)
        install_groups page
        forget_other_generator build/web
        mkdir -p build/web
        log=build/web/build.log
        if ! { cmake --preset web && cmake --build --preset web; } >"$log" 2>&1; then
            cat "$log" >&2
            echo "orvelix: the browser build failed (log above, also in $(pwd)/$log)" >&2
            exit 1
        fi
        port=${PORT:-8000}
        echo "orvelix: the page is $(pwd)/build/web/orvelix.html (it also runs opened from disk)"
        # The page alone, never the rest of the build folder.
        exec python3 tools/serve-page.py build/web/orvelix.html "$port"
        ;;
    *) echo "usage: tools/run.sh [--web]" >&2; exit 2 ;;
esac
compiler=g++
build=build/release
case "${CXX:-}" in
    *clang*) compiler=clang; build=build/release-clang ;;
esac
install_groups build
install_packages "$compiler"

forget_other_generator "$build"
cmake --preset release -B "$build" >/dev/null
mkdir -p "$build"
if ! cmake --build "$build" >"$build/build.log" 2>&1; then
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
