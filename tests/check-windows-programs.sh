#!/usr/bin/env bash
# Both Windows programs are PE32 GUI programs that import only system DLLs.
#   tests/check-windows-programs.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
system_dlls='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32)\.dll$'
for program in "$@"; do
    headers=$("$objdump" -p "$program")
    grep -q '^Magic[[:space:]]*010b[[:space:]]*(PE32)' <<<"$headers" ||
        { echo "$program: not PE32" >&2; exit 1; }
    grep -q '^Subsystem[[:space:]].*(Windows GUI)' <<<"$headers" ||
        { echo "$program: not a GUI program" >&2; exit 1; }
    others=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | grep -Ev "$system_dlls" || true)
    [ -z "$others" ] || { echo "$program imports $others" >&2; exit 1; }
    echo "$program: PE32, Windows GUI, imports $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
done
