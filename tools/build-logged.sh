# shellcheck shell=bash
# Sourced by the set-up scripts, which are bash scripts; bash only.
#   build_logged LOG WHAT ARGS...  runs cmake --build ARGS with its whole
#       log in LOG, telling every tenth of the way how far it has got; on
#       failure shows the log, names it, and exits 1
# Each line starts with $build_teller (orvelix unless set).

build_logged() {
    local log="$1" what="$2" teller="${build_teller:-orvelix}"
    shift 2
    mkdir -p "$(dirname "$log")"
    echo "$teller: building $what (the log is $(pwd)/$log)"
    # With pipefail, the pipeline fails when the build does.
    if ! cmake --build "$@" 2>&1 | tee "$log" | awk -v teller="$teller" '
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), step, "/")
            tenth = int(step[1] * 10 / step[2])
            if (tenth > shown) { shown = tenth; printf "%s: %d%% built\n", teller, tenth * 10; fflush() }
        }'; then
        cat "$log" >&2
        echo "$teller: the $what build failed (log above, also in $(pwd)/$log)" >&2
        exit 1
    fi
}
