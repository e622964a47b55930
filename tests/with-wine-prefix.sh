#!/usr/bin/env bash
# Runs a command with WINEPREFIX set: the caller's prefix when one is set up,
# else a prefix of its own, made ready before the command and removed with
# every Wine process in it afterwards.
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -n "${WINEPREFIX:-}" ]; then
    exec "$@"
fi
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
trap 'wineserver --kill 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1 || { echo "with-wine-prefix: wineboot could not make a Wine prefix" >&2; exit 1; }
wineserver --wait
"$@"
