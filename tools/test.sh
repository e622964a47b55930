#!/usr/bin/env bash
# Installs what the builds and the tests need, then builds and runs the whole
# suite: the native build (simulation, window systems, the desktop program on
# an Xvfb, orvelix-render), the 32-bit Windows build, its tests and the
# program itself under Wine, the browser page in headless chromium, and the
# user's build with clang, which must draw the same pixels; it ends with one
# line for each suite it ran (docs/testing.md says what each holds).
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
source tools/build-logged.sh
build_teller=tools/test.sh
jobs=$(nproc)
started=$SECONDS

# One line for each suite that ran, printed at the end whatever happens.
summary=()
print_summary() {
    [ ${#summary[@]} -gt 0 ] || return 0
    echo "tools/test.sh: summary, after $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
    printf '  %s\n' "${summary[@]}"
}
# Runs one suite, keeping its last line that counts tests for the summary.
suite() {
    local name=$1
    shift
    local log status=0
    log=$(mktemp)
    "$@" 2>&1 | tee "$log" || status=$?
    local counted
    counted=$(grep -E 'tests passed|tests failed|\[  PASSED  \]|\[  FAILED  \]' "$log" | tail -n1 ||
        true)
    rm -f "$log"
    local verdict=passed
    [ "$status" -eq 0 ] || verdict="FAILED (exit $status)"
    summary+=("$name: ${counted:+$counted; }$verdict")
    return "$status"
}
trap print_summary EXIT
for folder in dev sanitize windows web web-tests release-clang; do forget_other_generator "build/$folder"; done

if [ "$mode" = sanitize ]; then
    install_groups build tests
    cmake --preset sanitize >/dev/null
    build_logged build/sanitize/build.log "sanitize preset" --preset sanitize -j "$jobs"
    suite "native suite under the sanitizers" ctest --preset sanitize -j "$jobs"
    exit 0
fi

enable_i386
install_groups build tests other-builds
# node and npm drive chromium; a machine may have its own node already.
command -v npm >/dev/null || install_groups node
npm ci --prefix tests/web --no-audit --no-fund --loglevel=error

# A Wine prefix of our own, gone at the end with every Wine process in it.
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvelix-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; print_summary' EXIT
wineboot --init >/dev/null 2>&1 || { echo "tools/test.sh: wineboot could not make a Wine prefix" >&2; exit 1; }
wineserver -w

cmake --preset windows >/dev/null
build_logged build/windows/build.log "windows preset" --preset windows -j "$jobs"
suite "Windows build under Wine" ctest --preset windows
# The console tests ran Wine without a display; the GUI tests start afresh.
wineserver -k 2>/dev/null || true
wineserver -w

# The browser page, and the simulation's tests in wasm under node.
cmake --preset web >/dev/null
build_logged build/web/build.log "web preset" --preset web -j "$jobs"
cmake --preset web-tests >/dev/null
build_logged build/web-tests/build.log "web-tests preset" --preset web-tests -j "$jobs"
suite "simulation in wasm" ctest --preset web-tests

# The dev preset tests the Windows and web builds made above, where they are.
cmake --preset dev >/dev/null
build_logged build/dev/build.log "dev preset" --preset dev -j "$jobs"

# The user's build with clang: it builds, and its frames are g++'s, byte for byte.
CXX=clang++ cmake --preset release -B build/release-clang >/dev/null
build_logged build/release-clang/build.log "clang release" build/release-clang -j "$jobs"
frames=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$frames"; print_summary' EXIT
for build in dev release-clang; do
    "build/$build/orvelix-render" --width 640 --height 360 --seed 1766400000 --frames 120 \
        "$frames/$build.ppm"
done
cmp "$frames/dev.ppm" "$frames/release-clang.ppm" || {
    summary+=("clang build: other pixels than the g++ build; FAILED")
    echo "tools/test.sh: the clang build draws other pixels than the g++ build" >&2
    exit 1
}
summary+=("clang build: the same frame as the g++ build; passed")

# The desktop tests that run Wine make a prefix each, so that they run side
# by side; the prefix above served the console tests.
wineserver -k 2>/dev/null || true
suite "native suite" env -u WINEPREFIX ctest --preset dev -j "$jobs"

# The Debian package and the Windows zip.
suite "Debian package and Windows zip" tools/check-packages.sh
# MATE's screensaver runs the animation from the package's entry.
suite "MATE's screensaver from the package" env ORVELIX_PACKAGE="$(ls build/deb/orvelix_*.deb)" \
    tests/with-xvfb.sh build/dev/tests/orvelix-xscreensaver-tests \
    --gtest_filter=XscreensaverTest.MatesScreensaverRunsItFromThePackagesEntry
