#!/bin/sh
# Makes the README's pictures from the built-in sample, so that they show what the
# programs do now; commit them after a change that shows.
#   docs/pictures/sample-table.jpg  GridSnapper's table picture of the sample
#   docs/pictures/desktop.jpg       the desktop program playing the sample's table, taken
#                                   in a virtual display (scripts/desktop-picture.py)
# Needs the built programs and the tests' packages (make build).
#   scripts/make-pictures.sh [BUILD]   (default: build)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
sample=$build/sample/sample.mp4
for tool in xvfb-run dbus-run-session ffmpeg; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "make-pictures: $tool is missing (make deps installs it)" >&2
        exit 1
    }
done
[ -x "$build/bin/GridSnapper" ] || { echo "make-pictures: no programs in $build/bin (make build)" >&2; exit 1; }
sh scripts/make-sample.sh "$sample"
mkdir -p docs/pictures

"$build/bin/GridSnapper" cols=6 rows=4 width=960 border=2 border_color=202020 stamp \
    "$sample" docs/pictures/sample-table.jpg >/dev/null
echo "make-pictures: docs/pictures/sample-table.jpg"

timeout -k 10 300 xvfb-run -a -s "-screen 0 2560x1200x24" \
    dbus-run-session -- /usr/bin/python3 scripts/desktop-picture.py \
    --bin "$build/bin" --video "$sample" --out docs/pictures/desktop.jpg </dev/null
echo "make-pictures: docs/pictures/desktop.jpg"
