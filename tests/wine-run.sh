#!/usr/bin/env bash
# Runs a Windows program under Wine, in WINEPREFIX when one is set up, else in
# a prefix of its own made for this run and removed afterwards.
set -euo pipefail
exec "$(dirname "$0")/with-wine-prefix.sh" wine "$@"
