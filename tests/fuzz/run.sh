#!/bin/sh
# Runs every fuzz target of BUILD/fuzz for SECONDS each, starting from its seeds in
# tests/fuzz/corpus/<target>/. New inputs go to BUILD/fuzz-corpus/<target>/, findings to
# BUILD/fuzz-findings/<target>/. Every target runs even after a finding; the run fails
# when any target found something.
set -u
build=${1:?usage: run.sh BUILD SECONDS}
seconds=${2:?usage: run.sh BUILD SECONDS}
here=$(cd "$(dirname "$0")" && pwd)

failed=""
for fuzzer in "$build"/fuzz/*_fuzz; do
    name=$(basename "$fuzzer")
    corpus="$build/fuzz-corpus/$name"
    findings="$build/fuzz-findings/$name"
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $name for $seconds s"
    # -timeout: an input that takes a second is a hang for these parsers.
    if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$findings/" "$corpus" "$here/corpus/$name" >"$build/fuzz-findings/$name.log" 2>&1; then
        failed="$failed $name"
        grep -E -A 25 'ERROR|runtime error|broken:|Test unit written' "$build/fuzz-findings/$name.log" | head -60 >&2
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$build/fuzz-findings/$name.log" || true
done

if [ -n "$failed" ]; then
    echo "fuzz: findings in:$failed (inputs and logs in $build/fuzz-findings/)" >&2
    exit 1
fi
echo "fuzz: no findings"
