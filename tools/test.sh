#!/usr/bin/env bash
# Installs what the builds and the tests need, then builds and runs the whole
# suite: the native build (simulation, window systems, the desktop program on
# an Xvfb, orvelix-render), the 32-bit Windows build, its tests and the
# program itself under Wine, the browser page in headless chromium, and the
# user's build with clang, which must draw the same pixels.
#   tools/test.sh             everything
#   tools/test.sh --sanitize  the native suite under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

mode=all
case "${1:-}" in
    "") ;;
    --sanitize) mode=sanitize ;;
    *) echo "usage: tools/test.sh [--sanitize]" >&2; exit 2 ;;
esac

source tools/install-packages.sh
native=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxdamage-dev libwayland-dev wayland-protocols libxkbcommon-dev libpng-dev libgif-dev
        xvfb xdotool xscreensaver libxml2-utils man-db desktop-file-utils weston procps
        xserver-xephyr openbox mate-screensaver dbus-daemon strace python3 sway grim wtype)
jobs=$(nproc)
for folder in dev sanitize windows web web-tests release-clang; do forget_other_generator "build/$folder"; done

if [ "$mode" = sanitize ]; then
    install_packages "${native[@]}"
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$jobs"
    ctest --preset sanitize -j "$jobs"
    exit 0
fi

enable_i386
install_packages "${native[@]}" clang g++-mingw-w64-i686 googletest wine wine32 icoutils emscripten chromium
# node and npm drive chromium; a machine may have its own node already.
command -v npm >/dev/null || install_packages nodejs npm
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error

# A Wine prefix of our own, gone at the end with every Wine process in it.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvelix-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1 || { echo "tools/test.sh: wineboot could not make a Wine prefix" >&2; exit 1; }
wineserver -w

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows
# The console tests ran Wine without a display; the GUI tests start afresh.
wineserver -k 2>/dev/null || true
wineserver -w

# The browser page, and the simulation's tests in wasm under node.
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
cmake --preset web-tests >/dev/null
cmake --build --preset web-tests -j "$jobs"
ctest --preset web-tests

# The dev preset tests the Windows and web builds made above, where they are.
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"

# The user's build with clang: it builds, and its frames are g++'s, byte for byte.
CXX=clang++ cmake --preset release -B build/release-clang >/dev/null
cmake --build build/release-clang -j "$jobs" >/dev/null
frames=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$frames"' EXIT
for build in dev release-clang; do
    "build/$build/orvelix-render" --width 640 --height 360 --seed 1766400000 --frames 120 \
        "$frames/$build.ppm"
done
cmp "$frames/dev.ppm" "$frames/release-clang.ppm" ||
    { echo "tools/test.sh: the clang build draws other pixels than the g++ build" >&2; exit 1; }
echo "clang build: the same frame as the g++ build"

ctest --preset dev -j "$jobs"

# The Debian package and the Windows zip.
tools/check-packages.sh
# MATE's screensaver runs the animation from the package's entry.
ORVELIX_PACKAGE=$(ls build/deb/orvelix_*.deb) tests/with-xvfb.sh build/dev/tests/orvelix-desktop-tests \
    --gtest_filter=XscreensaverTest.MatesScreensaverRunsItFromThePackagesEntry
