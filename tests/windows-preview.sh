#!/usr/bin/env bash
# Runs the stand-in settings dialog under Wine with the screensaver's
# Windows path, and stops every Wine process of the run afterwards.
#   tests/windows-preview.sh PREVIEW-HOST SCREENSAVER
set -euo pipefail
trap 'wineserver -k 2>/dev/null || true' EXIT
wine "$1" "$(winepath -w "$2")"
