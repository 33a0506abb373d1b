#!/bin/sh
# Makes the built-in sample recording when it is missing: ten minutes of
# 1280x720 at 25 fps, H.264, with a running clock.
#   scripts/make-sample.sh [path]   (default: build/sample/sample.mp4)
set -eu
out=${1:-build/sample/sample.mp4}
[ -s "$out" ] && exit 0
mkdir -p "$(dirname "$out")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
clock="drawtext=fontfile=$font:text='%{pts\\:hms}':fontsize=96:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-th-40"
[ -f "$font" ] || clock="null"
echo "Making the sample recording $out (ten minutes of 1280x720, once)"
tmp="$out.part.mp4"
ffmpeg -v error -y -f lavfi -i "testsrc=size=1280x720:rate=25:duration=600" \
    -vf "$clock" -c:v libx264 -preset veryfast -pix_fmt yuv420p "$tmp" </dev/null
mv "$tmp" "$out"
