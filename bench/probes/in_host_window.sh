#!/usr/bin/env bash
# Runs PROGRAM... --window-id ID in a WIDTHxHEIGHT window at the top-left
# corner that a helper makes and keeps, as a screensaver framework would.
#   bench/probes/in_host_window.sh WIDTHxHEIGHT HOST-WINDOW-TOOL PROGRAM [ARGUMENT...]
set -euo pipefail
size=$1
tool=$2
shift 2
id_file=$(mktemp)
trap 'rm -f "$id_file"' EXIT
"$tool" "${size%x*}" "${size#*x}" >"$id_file" &
for _ in $(seq 100); do [ -s "$id_file" ] && break; sleep 0.05; done
id=$(head -n1 "$id_file")
[ -n "$id" ] || { echo "in_host_window: no window" >&2; exit 1; }
"$@" --window-id "$id"
