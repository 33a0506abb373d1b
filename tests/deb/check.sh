#!/bin/sh
# Builds the Debian package from a built tree into a folder of its own and checks its
# control fields, its file list and its manual pages; lintian, when installed, must
# find no error.   check.sh CPACK BUILD_DIR VERSION
# Exit code 77 (a skipped test) only when dpkg-deb is missing.
set -eu
cpack=${1:?usage: check.sh CPACK BUILD_DIR VERSION}
build=${2:?usage: check.sh CPACK BUILD_DIR VERSION}
version=${3:?usage: check.sh CPACK BUILD_DIR VERSION}
source=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "deb: dpkg-deb is missing, nothing to check"
    exit 77
fi

failures=0
fail() { echo "deb: FAILED: $*"; failures=$((failures + 1)); }

out=$(mktemp -d)
trap 'rm -rf -- "$out"' EXIT
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "deb: FAILED: cpack could not make the package"
    exit 1
fi
set -- "$out"/quiltor_*.deb
[ -f "$1" ] || { cat "$out/cpack.log"; echo "deb: FAILED: no quiltor_*.deb in $out"; exit 1; }
deb=$1
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "quiltor_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quiltor ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), expected $arch"
depends=$(field Depends)
[ -n "$depends" ] || fail "Depends is empty"
# dpkg-shlibdeps found the shared libraries; the programs that are run come from the list.
for needed in libc6 libopencv-core406 libqt6widgets6 ffmpeg; do
    case ", $depends," in *", $needed "* | *", $needed,"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The changelog names the version the package has.
head -1 "$source/packaging/changelog" | grep -F "quiltor ($version)" >/dev/null ||
    fail "packaging/changelog begins with $(head -1 "$source/packaging/changelog"), not version $version"

dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }' > "$out/files"
has() { grep -Fx -- "$1" "$out/files" >/dev/null || fail "the package lacks $1"; }
for program in QuiltorVideoPlayer GridPresenter GridSnapper GridPlayer GridRenderer PixelPump \
               MediaProbe CamRecorder CamWall; do
    has "./usr/libexec/quiltor/$program"
    has "./usr/bin/$program->../libexec/quiltor/$program"
    has "./usr/share/man/man1/$program.1.gz"
done
has ./usr/libexec/quiltor/PixelPumpDecoder.so
has ./usr/libexec/quiltor/QuiltorVideoPlayer.html
has ./usr/share/applications/QuiltorVideoPlayer.desktop
has ./usr/share/icons/hicolor/scalable/apps/quiltor.svg
has ./usr/share/doc/quiltor/copyright
has ./usr/share/doc/quiltor/changelog.Debian.gz
outside=$(grep -v -e '^\./$' -e '^\./usr/' "$out/files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
if grep -F /local/ "$out/files" >/dev/null; then fail "files under a local folder"; fi

# Compressed as Debian wants them (gzip -9n): no file name and no time stamp in the header.
dpkg-deb -x "$deb" "$out/root"
for page in "$out"/root/usr/share/man/man1/*.1.gz "$out/root/usr/share/doc/quiltor/changelog.Debian.gz"; do
    header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
    [ "$header" = 1f8b080000000000 ] || fail "$(basename "$page") is not gzip -n (header $header)"
    gzip -t "$page" || fail "$(basename "$page") is not whole"
done
# A page made from the program's own "--help".
if ! gzip -dc "$out/root/usr/share/man/man1/GridSnapper.1.gz" | grep -F GridSnapper >/dev/null; then
    fail "GridSnapper's manual page does not name GridSnapper"
fi

if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error --tag-display-limit 0 "$deb" > "$out/lintian.log" 2>&1 || true
    cat "$out/lintian.log"
    if grep '^E: ' "$out/lintian.log" >/dev/null; then fail "lintian reports errors"; fi
else
    echo "deb: lintian is not installed, its check is left out"
fi

if [ "$failures" -ne 0 ]; then
    echo "deb: $failures checks failed; the package's files:"
    cat "$out/files"
    exit 1
fi
echo "deb: $(basename "$deb") has the nine programs, their manual pages, the desktop entry and Depends: $depends"
