#!/bin/sh
# Runs every command of the README's "Five examples" as written, from a folder whose
# build/ holds this build's programs and built-in sample and an empty out/, so the
# examples' pictures and videos land there and not in the build.
#   run-examples.sh README BUILD_DIR
set -eu
readme=${1:?usage: run-examples.sh README BUILD_DIR}
build=$(cd "${2:?usage: run-examples.sh README BUILD_DIR}" && pwd)
[ -s "$build/sample/sample.mp4" ] || { echo "examples: no sample at $build/sample/sample.mp4" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/build/out"
ln -s "$build/bin" "$work/build/bin"
ln -s "$build/sample" "$work/build/sample"

# The command lines of the section's code blocks: neither comments nor blank lines.
awk '/^## /{ inside = ($0 == "## Five examples") } inside && /^```/{ code = !code; next }
     inside && code && !/^[[:space:]]*(#|$)/' "$readme" > "$work/commands"
count=$(wc -l < "$work/commands")
if [ "$count" -lt 5 ]; then
    echo "examples: FAILED: the README's \"Five examples\" holds $count commands" >&2
    cat "$work/commands" >&2
    exit 1
fi

failures=0
n=0
while IFS= read -r command; do
    n=$((n + 1))
    echo "examples: $n: $command"
    if (cd "$work" && sh -c "$command" </dev/null >"$work/log" 2>&1); then
        # A command that names build/out/ leaves a file there that is not empty.
        case "$command" in
            *build/out/*)
                name=$(printf '%s\n' "$command" | sed 's|.*build/out/\([^ ]*\).*|\1|')
                if [ ! -s "$work/build/out/$name" ]; then
                    echo "examples: FAILED: $n wrote no build/out/$name" >&2
                    failures=$((failures + 1))
                fi ;;
        esac
        tail -3 "$work/log"
    else
        code=$?
        cat "$work/log" >&2
        echo "examples: FAILED: $n ended with code $code" >&2
        failures=$((failures + 1))
    fi
done < "$work/commands"
[ "$failures" -eq 0 ] || exit 1
echo "examples: all $count ran"
