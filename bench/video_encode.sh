#!/usr/bin/env bash
# What a video of one orbit at 1920 x 1080 costs orvelix-render, against the
# way it was made before it wrote videos: the frames as PNG files, encoded by
# the ffmpeg program to the same codec with the same settings. RUNS (default
# 7) rounds, each running in turn: orbit.webm and orbit.mp4 straight from
# orvelix-render (the loop: two orbits run, the second written), and for
# each the pipeline (orvelix-render --frames 200 frame-%03d.png, then
# ffmpeg). Wall time and CPU time (user and system, every thread and child)
# are printed per variant as the median and range of the rounds, and each
# straight variant beside the median and range of its ratios to the same
# round's pipeline. A straight video is also measured against the animation
# itself: one orbit plays in 10 s, and a render slower than four times that
# speed (2.5 s) is marked LOW and the script ends with 1. The last round's
# file sizes are printed for every format, .mkv and .y4m included.
#   [RUNS=N] bench/video_encode.sh [RENDER]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/measures.sh
render=${1:-build/release/orvelix-render}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v ffmpeg >/dev/null || { echo "video_encode: needs the ffmpeg program" >&2; exit 2; }

screen=(--width 1920 --height 1080 --seed 1766400000)
# The encoders as orvelix-render sets them at its default quality.
vp9=(-c:v libvpx-vp9 -crf 25 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 2)
h264=(-c:v libx264 -crf 20 -preset veryfast -movflags +faststart)

straight() {  # OUTPUT
    "$render" "${screen[@]}" "$work/$1"
}

pipeline() {  # OUTPUT ENCODER-OPTIONS...
    local output=$1
    shift
    rm -rf "$work/png"
    mkdir "$work/png"
    "$render" "${screen[@]}" --frames 200 "$work/png/frame-%03d.png"
    ffmpeg -v error -y -framerate 20 -i "$work/png/frame-%03d.png" "$@" -pix_fmt yuv420p \
        -color_range tv -colorspace bt709 "$work/$output"
}

# One timed run of a variant: "WALL-SECONDS CPU-SECONDS".
timed() {
    local TIMEFORMAT='%R %U %S' said
    said=$({ time "$@" >/dev/null 2>"$work/err"; } 2>&1) || { cat "$work/err" >&2; exit 1; }
    echo "$said" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}

variants=("webm, straight|straight orbit.webm" "webm, PNG + ffmpeg|pipeline piped.webm ${vp9[*]}"
          "mp4, straight|straight orbit.mp4" "mp4, PNG + ffmpeg|pipeline piped.mp4 ${h264[*]}")
results=$(mktemp)
trap 'rm -rf "$work" "$results"' EXIT
for round in $(seq "$runs"); do
    for i in "${!variants[@]}"; do
        # shellcheck disable=SC2086 # the command's words
        echo "$round $i $(timed ${variants[$i]#*|})" >>"$results"
    done
done
straight orbit.mkv >/dev/null 2>&1
"$render" "${screen[@]}" - 2>/dev/null | wc -c >"$work/y4m-bytes"

printf '%-20s %-22s %-22s %-26s %s\n' variant "wall s (range)" "CPU s (range)" \
    "wall / pipeline (range)" "CPU / pipeline (range)"
status=0
for i in "${!variants[@]}"; do
    label=${variants[$i]%%|*}
    pair=$((i % 2 == 0 ? i + 1 : -1))
    line=$(awk -v i="$i" -v p="$pair" "$median_of"'
        $2 == i { wall[$1] = $3; cpu[$1] = $4 }
        $2 == p { pwall[$1] = $3; pcpu[$1] = $4 }
        END {
            mw = median(wall); lw = lo; hw = hi
            mc = median(cpu); lc = lo; hc = hi
            printf "%.2f (%.2f-%.2f)|%.2f (%.2f-%.2f)", mw, lw, hw, mc, lc, hc
            if (p >= 0) {
                for (r in wall) { rw[r] = wall[r] / pwall[r]; rc[r] = cpu[r] / pcpu[r] }
                mrw = median(rw); lrw = lo; hrw = hi
                mrc = median(rc)
                printf "|%.2fx (%.2f-%.2f)|%.2fx (%.2f-%.2f)", mrw, lrw, hrw, mrc, lo, hi
            }
            printf "|%s\n", (p >= 0 && mw > 2.5) ? "LOW" : ""
        }' "$results")
    IFS='|' read -r wall cpu wallRatio cpuRatio low <<<"$line"
    [ -z "$low" ] || status=1
    printf '%-20s %-22s %-22s %-26s %s %s\n' "$label" "$wall" "$cpu" "$wallRatio" "$cpuRatio" "$low"
done
printf '\nfaster than the animation plays (10 s an orbit): webm %sx, mp4 %sx\n' \
    "$(awk -v i=0 "$median_of"'$2 == i { w[$1] = 10 / $3 } END { printf "%.1f", median(w) }' "$results")" \
    "$(awk -v i=2 "$median_of"'$2 == i { w[$1] = 10 / $3 } END { printf "%.1f", median(w) }' "$results")"
printf 'sizes of one orbit: webm %s, mp4 %s, mkv %s, y4m %s bytes; PNG + ffmpeg: webm %s, mp4 %s\n' \
    "$(stat -c %s "$work/orbit.webm")" "$(stat -c %s "$work/orbit.mp4")" \
    "$(stat -c %s "$work/orbit.mkv")" "$(cat "$work/y4m-bytes")" \
    "$(stat -c %s "$work/piped.webm")" "$(stat -c %s "$work/piped.mp4")"
exit "$status"
