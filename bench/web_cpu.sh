#!/usr/bin/env bash
# The browser page's cost in headless chromium, next to the native build's
# frame and to the floors, in one run (after tools/test.sh, which installs
# emscripten, chromium and the test driver):
#   bench/web_cpu.sh [WIDTH HEIGHT SECONDS RUNS]   (default 1920 1080 20 3)
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d tests/web/node_modules ] || npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target orvelix-frame-compute >/dev/null
exec node bench/web.mjs build/web build/dev/bench/orvelix-frame-compute "${1:-1920}" "${2:-1080}" \
    "${3:-20}" "${4:-3}"
