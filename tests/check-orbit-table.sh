#!/usr/bin/env bash
# The wasm build maps every star as the native build does: the lens positions
# and a digest of all image points agree for every millisecond of the orbit,
# on a few screens and fields.
#   check-orbit-table.sh NATIVE_TABLE WASM_TABLE_JS
set -euo pipefail
native=$1
wasm=$2
for screen in "640 400 1766400000" "1920 1080 7" "3840 2160 4294967295"; do
    # shellcheck disable=SC2086
    if ! cmp <("$native" $screen) <(node "$wasm" $screen); then
        echo "check-orbit-table: the wasm frames differ from the native ones for $screen" >&2
        exit 1
    fi
    echo "the same $("$native" $screen | wc -l) frames for width, height, seed $screen"
done
