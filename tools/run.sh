#!/usr/bin/env bash
# Installs what the build needs, builds, and starts the animation full-screen.
# Quit with x or Esc.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/install-packages.sh
install_packages cmake g++ libsdl2-dev libgtest-dev libbenchmark-dev

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target orvelix >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "orvelix: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set); run it from a desktop session" >&2
    exit 1
fi
exec build/release/orvelix
