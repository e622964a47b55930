#!/usr/bin/env bash
# Both Windows programs are PE32 GUI programs that import only system DLLs
# and carry their application manifest (per-monitor DPI awareness and the
# versions of Windows they support) and the animation's icon.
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
    manifest=$(wrestool -x --raw --type=24 --name=1 "$program")
    [ -n "$manifest" ] || { echo "$program: no application manifest" >&2; exit 1; }
    xmllint --noout - <<<"$manifest" || { echo "$program: its manifest is not XML" >&2; exit 1; }
    for wanted in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' 'level="asInvoker"'; do
        grep -qF "$wanted" <<<"$manifest" || { echo "$program: its manifest lacks $wanted" >&2; exit 1; }
    done
    # An icon group, whose first icon Explorer shows, and its five images
    # (16, 24, 32, 48 and 256 pixels).
    [ -n "$(wrestool -l --type=14 --name=1 "$program")" ] || { echo "$program: no icon" >&2; exit 1; }
    images=$(wrestool -l --type=3 "$program" | wc -l)
    [ "$images" = 5 ] || { echo "$program: its icon has $images images, not 5" >&2; exit 1; }
    echo "$program: PE32, Windows GUI, a manifest, an icon, imports $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
done
