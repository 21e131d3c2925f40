#!/usr/bin/env bash
# Runs the fuzzer for FUZZ_SECONDS (60 unless set), from the seed files given
# and what earlier runs found; shows its log only when it fails.
# Usage: run_fuzzer.sh FUZZER WORK-DIRECTORY SEED-FILE...
set -euo pipefail
fuzzer=$1
work=$2
shift 2
mkdir -p "$work/corpus" "$work/findings"
rm -rf "$work/seeds"
mkdir "$work/seeds"
seed=0
for file in "$@"; do # numbered, since seeds of two folders may share a name
    seed=$((seed + 1))
    cp -- "$file" "$work/seeds/$seed-${file##*/}"
done
status=0
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$work/seeds" >"$work/fuzz.log" 2>&1 ||
    status=$?
if [ "$status" != 0 ]; then
    cat "$work/fuzz.log" >&2
    exit "$status"
fi
grep -m1 '^stat::number_of_executed_units' "$work/fuzz.log" || true
