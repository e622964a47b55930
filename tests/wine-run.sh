#!/usr/bin/env bash
# Runs a Windows program under Wine, in WINEPREFIX when one is set up, else in
# a prefix of its own made for this run and removed afterwards.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    own_prefix=$(mktemp -d)
    export WINEPREFIX=$own_prefix
    wineboot --init >/dev/null 2>&1
    wineserver --wait
fi
wine "$@"
status=$?
if [ -n "$own_prefix" ]; then
    wineserver --kill 2>/dev/null
    rm -rf "$own_prefix"
fi
exit $status
