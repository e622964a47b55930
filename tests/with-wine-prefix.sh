#!/usr/bin/env bash
# Runs a command with WINEPREFIX set: the caller's prefix when one is set up,
# else a prefix of its own, made ready before the command and removed with
# every Wine process in it afterwards.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -n "${WINEPREFIX:-}" ]; then
    exec "$@"
fi
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
trap 'wineserver --kill 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
wineboot --init >/dev/null 2>&1
wineserver --wait
"$@"
