#!/usr/bin/env bash
# Draws the Windows programs' icon from the animation, as the Linux icons
# are drawn, and keeps it in display/resources/orvelix.ico: the Windows
# build is cross-built without orvelix-render. Run it when the icon's frame
# changes; the test windows-icon-up-to-date says when.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-packages.sh
install_groups windows-icon
forget_other_generator build/release
cmake --preset release >/dev/null
cmake --build --preset release --target orvelix-windows-icon >/dev/null
cp build/release/generated/orvelix.ico display/resources/orvelix.ico
echo "display/resources/orvelix.ico: drawn afresh"
