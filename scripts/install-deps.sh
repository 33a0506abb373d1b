#!/bin/sh
# Installs the Debian packages Quiltor needs, only those that are missing: with
# --programs what the programs need, else (--tests, the default) that and what the
# tests add. These are the project's package lists: add new ones here.
set -eu

# What the programs need to build and run: `make run` installs these alone.
PROGRAM_PACKAGES="
build-essential
cmake
ninja-build
pkg-config
libopencv-dev
libtbb-dev
libsqlite3-dev
ffmpeg
fonts-dejavu-core
libavformat-dev
libavcodec-dev
libswscale-dev
libavutil-dev
qt6-base-dev
qt6-webengine-dev
libjs-leaflet
qt6-qpa-plugins
qt6-multimedia-dev
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good
gstreamer1.0-libav
libxkbcommon-dev
help2man
dpkg-dev
"

# What the tests and the checked builds add: `make test` installs both lists.
TEST_PACKAGES="
libgtest-dev
pulseaudio
parallel
xvfb
xauth
dbus-x11
at-spi2-core
python3-pyatspi
python3-xlib
locales
clang
libclang-rt-14-dev
lintian
"

case "${1:-}" in
    --programs) PACKAGES=$PROGRAM_PACKAGES ;;
    --tests|'') PACKAGES="$PROGRAM_PACKAGES $TEST_PACKAGES" ;;
    *) echo "usage: install-deps.sh [--programs | --tests]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing="$missing $p"
done

if [ -z "$missing" ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "install-deps: these packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi

echo "install-deps: installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing </dev/null
