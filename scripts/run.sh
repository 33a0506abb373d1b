#!/bin/sh
# The main job. With a display (DISPLAY or WAYLAND_DISPLAY set) it starts the desktop
# program QuiltorVideoPlayer with the recording in its list; without one it writes a
# table picture of the recording to build/out/.
#   scripts/run.sh [video or folder]   (make run [VIDEO=/path/clip.mp4])
# Without a video it uses the built-in sample, made once under build/sample/. A folder
# is read by the table tools as one video (its video files in name order); the desktop
# program's list gets its video files one by one. QUILTOR_BUILD names the build folder.
set -eu
cd "$(dirname "$0")/.."
build=${QUILTOR_BUILD:-build}

video=${1:-}
if [ -z "$video" ]; then
    video=$build/sample/sample.mp4
    sh scripts/make-sample.sh "$video"
fi
if [ ! -f "$video" ] && [ ! -d "$video" ]; then
    echo "run: no such video or folder: $video" >&2
    exit 1
fi
video_path=$(cd "$(dirname "$video")" && pwd)/$(basename "$video")

# Where the pictures go, and the README's examples write.
mkdir -p "$build/out"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    if [ -f "$video" ]; then
        echo "run: starting QuiltorVideoPlayer with $video_path"
        exec "$build/bin/QuiltorVideoPlayer" "$video_path"
    fi
    # The extensions the table tools know a folder's video files by
    # (compositor/src/joined_source.cpp); the pattern leaves hidden files out, as they do.
    set --
    for file in "$video_path"/*; do
        [ -f "$file" ] || continue
        case $(basename "$file" | tr '[:upper:]' '[:lower:]') in
            *.avi|*.mkv|*.mp4|*.m4v|*.mov|*.mpg|*.mpeg|*.ts|*.mts|*.m2ts|*.webm|*.wmv|*.asf|*.flv|*.3gp|\
*.ogv|*.vob|*.mxf|*.dv|*.y4m) set -- "$@" "$file" ;;
        esac
    done
    if [ $# -eq 0 ]; then
        echo "run: the folder $video_path holds no video files" >&2
        exit 1
    fi
    echo "run: starting QuiltorVideoPlayer with the $# videos of $video_path"
    exec "$build/bin/QuiltorVideoPlayer" "$@"
fi

name=$(basename "$video_path")
if [ -d "$video" ]; then out="$build/out/$name.jpg"; else out="$build/out/${name%.*}.jpg"; fi
rm -f "$out"
"$build/bin/GridSnapper" cols=10 rows=10 border=2 border_color=202020 log "$video" "$out"
if [ ! -f "$out" ]; then
    echo "run: GridSnapper wrote no picture of $video (is it a video it can open?)" >&2
    exit 1
fi
echo "Table picture: $(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
echo "With a display (DISPLAY or WAYLAND_DISPLAY set), make run starts the desktop program;"
echo "or start it yourself: build/bin/QuiltorVideoPlayer [video...]"
