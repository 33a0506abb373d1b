#!/bin/sh
# The main job: a table picture of a recording, written to build/out/.
#   scripts/run.sh [video]   (make run [VIDEO=/path/clip.mp4])
# Without a video it uses the built-in sample, made once under build/sample/.
set -eu
cd "$(dirname "$0")/.."

video=${1:-}
if [ -z "$video" ]; then
    video=build/sample/sample.mp4
    sh scripts/make-sample.sh "$video"
fi
if [ ! -f "$video" ]; then
    echo "run: no such video: $video" >&2
    exit 1
fi

mkdir -p build/out
name=$(basename "$video")
out="build/out/${name%.*}.jpg"
rm -f "$out"
build/bin/GridSnapper cols=10 rows=10 border=2 border_color=202020 log "$video" "$out"
if [ ! -f "$out" ]; then
    echo "run: GridSnapper wrote no picture of $video (is it a video it can open?)" >&2
    exit 1
fi
echo "Table picture: $(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
