# shellcheck shell=bash
# Sourced by the benchmarks that run on sway. start_headless_sway SCRIPT
# starts a headless sway (pixman, one output of SIZE, 1920x1080 unless set)
# as `nobody`,
# since sway refuses root, in a runtime folder of its own; sets `runtime`,
# `sway` (its pid) and `socket`, and exports XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY. A sway that does not start is one line naming SCRIPT, and
# exit 1. The caller's EXIT trap stops "$sway" and removes "$runtime".
start_headless_sway() {
    runtime=$(mktemp -d)
    chown nobody:nogroup "$runtime"
    chmod 700 "$runtime"
    printf 'output HEADLESS-1 mode %s\n' "${SIZE:-1920x1080}" >"$runtime/config"
    chmod 644 "$runtime/config"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME="$runtime" PATH=/usr/bin:/bin \
        XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$runtime/config" >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # the caller's, for its EXIT trap
    sway=$!
    socket=
    for _ in $(seq 100); do
        socket=$(cd "$runtime" && ls wayland-? 2>/dev/null | head -n1) || true
        [ -n "$socket" ] && break
        sleep 0.1
    done
    [ -n "$socket" ] || { echo "$1: sway did not start" >&2; exit 1; }
    sleep 1
    export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket
}
