#!/usr/bin/env bash
# The screensaver description and the man page: well-formed, and read by
# their tools without a single warning.
#   tests/check-description-files.sh XML MANPAGE
set -euo pipefail
xml=$1
page=$2
xmllint --noout "$xml"
grep -q '<command arg="--root"/>' "$xml" || { echo "$xml: no --root command" >&2; exit 1; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
fi
echo "$xml and $page: no warnings"
