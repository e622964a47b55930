#!/usr/bin/env bash
# Installs what the build and the tests need, then builds and runs the suite.
#   tools/test.sh             the release build
#   tools/test.sh --sanitize  the same under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

preset=release
case "${1:-}" in
    "") ;;
    --sanitize) preset=sanitize ;;
    *) echo "usage: tools/test.sh [--sanitize]" >&2; exit 2 ;;
esac

source tools/install-packages.sh
install_packages cmake g++ libgtest-dev libbenchmark-dev libsdl2-dev libx11-dev libpng-dev libgif-dev xvfb xdotool

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
