#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the animation full-screen.
# Quit with x or Esc. CXX=clang++ builds with clang instead of g++.
#   tools/run.sh [OPTIONS]  passes the program's options on: --stars 500,
#                           --window, --pixel-size 2 and the rest
#   tools/run.sh --web      builds the browser page and serves it on 127.0.0.1
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
source tools/build-logged.sh

case "${1:-}" in
    --web)
        [ $# -eq 1 ] || { echo "usage: tools/run.sh --web" >&2; exit 2; }
        install_groups page
        forget_other_generator build/web
        mkdir -p build/web
        cmake --preset web >build/web/configure.log 2>&1 || {
            cat build/web/configure.log >&2
            echo "orvelix: the browser build could not be set up (log above)" >&2
            exit 1
        }
        build_logged build/web/build.log browser --preset web
        port=${PORT:-8000}
        echo "orvelix: the page is $(pwd)/build/web/orvelix.html (it also runs opened from disk)"
        # The page alone, never the rest of the build folder.
        exec python3 tools/serve-page.py build/web/orvelix.html "$port"
        ;;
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
build_logged "$build/build.log" release "$build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display to show it on: one orbit as an animated GIF instead.
    preview=build/preview.gif
    "$build/orvelix-render" "$@" "$preview"
    echo "orvelix: no display here (DISPLAY and WAYLAND_DISPLAY are unset); wrote one orbit to $(pwd)/$preview"
    exit 0
fi
exec "$build/orvelix" "$@"
