#!/bin/sh
# Installs the built programs under PREFIX and keeps a record of every file and of every
# folder the install made, in PREFIX/share/quiltor/installed-files, where uninstall.sh
# finds it after `make clean` or from another clone.
#   scripts/install.sh BUILD PREFIX
set -eu
build=${1:?usage: install.sh BUILD PREFIX}
prefix=${2:?usage: install.sh BUILD PREFIX}
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
record_dir="$prefix/share/quiltor"
record="$record_dir/installed-files"

# A first install into a scratch folder tells which folders the real one will make.
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >/dev/null
made="$scratch/made"
(cd "$scratch" && find . -mindepth 1 -type d) | while IFS= read -r folder; do
    folder=${folder#.}
    [ -d "$folder" ] || printf '%s/\n' "$folder"
done > "$made"
[ -d "$record_dir" ] || printf '%s/\n' "$record_dir" >> "$made"
# Installed again over an earlier install: the folders that one made are still ours.
if [ -f "$record" ]; then grep '/$' "$record" >> "$made" || true; fi

cmake --install "$build" --prefix "$prefix"
mkdir -p -- "$record_dir"
# Files first, then the folders made, deepest first, so that uninstall can go in order.
{
    cat "$build/install_manifest.txt"
    echo
    echo "$record"
    sort -r -u "$made"
} | grep -v '^$' > "$record.new"
mv -f -- "$record.new" "$record"
echo "install: record of the install in $record"
