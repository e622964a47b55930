#!/usr/bin/env bash
# when-built.sh FILE... -- COMMAND...: runs COMMAND when every FILE exists,
# else says which is missing and exits 77, which ctest counts as skipped.
# For tests of builds made by other presets (tools/test.sh makes them all).
set -euo pipefail
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    if [ ! -e "$1" ]; then
        echo "skipped: $1 is not built (tools/test.sh builds it)" >&2
        exit 77
    fi
    shift
done
[ $# -gt 1 ] || { echo "usage: when-built.sh FILE... -- COMMAND..." >&2; exit 2; }
shift
exec "$@"
