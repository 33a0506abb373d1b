#!/bin/sh
# Removes what `make install` installed, as its record lists, and the folders it leaves empty.
set -eu
record=$1
if [ ! -f "$record" ]; then
    echo "uninstall: no record of an install at $record (run make install first)" >&2
    exit 1
fi
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file"
        # The programs' own folder goes once it is empty; shared folders stay.
        dir=$(dirname -- "$file")
        case "$dir" in */quiltor) rmdir -- "$dir" 2>/dev/null || true ;; esac
    fi
done < "$record"
rm -f -- "$record"
echo "uninstall: removed what $record listed"
