#!/usr/bin/env bash
# Runs a command on an X server of its own: an Xvfb on a free display number
# (XVFB_SCREEN, default 1024x768x24; XVFB_ARGS adds options), stopped at the
# end whatever happens.
# The command finds the server's process id in XVFB_PID, and a session bus
# of its own in DBUS_SESSION_BUS_ADDRESS.
set -euo pipefail
screen=${XVFB_SCREEN:-1024x768x24}
number_file=$(mktemp)
# shellcheck disable=SC2086 # XVFB_ARGS holds several options
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset ${XVFB_ARGS:-} 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$number_file" ] || { echo "with-xvfb: Xvfb gave no display number" >&2; exit 1; }
# A session bus of its own, as a desktop session has: without one, programs
# that use D-Bus (SDL, Wine) would each start one that outlives the test.
session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
DISPLAY=":$(head -n1 "$number_file")" XVFB_PID=$xvfb "${session[@]}" "$@"
