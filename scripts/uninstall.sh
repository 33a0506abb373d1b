#!/bin/sh
# Removes what scripts/install.sh installed, as its record lists: every file, then every
# folder the install made, once it is empty (a folder that holds anything else stays).
#   scripts/uninstall.sh RECORD   (PREFIX/share/quiltor/installed-files)
set -eu
record=${1:?usage: uninstall.sh RECORD}
if [ ! -f "$record" ]; then
    echo "uninstall: no record of an install at $record (was it installed with another PREFIX?)" >&2
    exit 1
fi
# Read whole before anything goes, since the record lists itself; the last line may
# come without a line end.
lines=$(cat -- "$record"; echo x)
lines=${lines%x}
printf '%s\n' "$lines" | while IFS= read -r entry || [ -n "$entry" ]; do
    case "$entry" in
        '') ;;
        */) ;;
        *) if [ -e "$entry" ] || [ -L "$entry" ]; then rm -f -- "$entry"; fi ;;
    esac
done
printf '%s\n' "$lines" | while IFS= read -r entry || [ -n "$entry" ]; do
    case "$entry" in
        */) rmdir -- "${entry%/}" 2>/dev/null || true ;;
    esac
done
echo "uninstall: removed what $record listed"
