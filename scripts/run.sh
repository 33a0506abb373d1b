#!/bin/sh
# The main job. With a display (DISPLAY or WAYLAND_DISPLAY set) it starts the desktop
# program QuiltorVideoPlayer with the recording in its list; without one it writes a
# table picture of the recording to build/out/.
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

# Where the pictures go, and the README's examples write.
mkdir -p build/out
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    video_path=$(cd "$(dirname "$video")" && pwd)/$(basename "$video")
    echo "run: starting QuiltorVideoPlayer with $video_path"
    exec build/bin/QuiltorVideoPlayer "$video_path"
fi

name=$(basename "$video")
out="build/out/${name%.*}.jpg"
rm -f "$out"
build/bin/GridSnapper cols=10 rows=10 border=2 border_color=202020 log "$video" "$out"
if [ ! -f "$out" ]; then
    echo "run: GridSnapper wrote no picture of $video (is it a video it can open?)" >&2
    exit 1
fi
echo "Table picture: $(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
echo "With a display (DISPLAY or WAYLAND_DISPLAY set), make run starts the desktop program;"
echo "or start it yourself: build/bin/QuiltorVideoPlayer [video...]"
