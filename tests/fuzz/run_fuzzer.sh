#!/usr/bin/env bash
# Runs the fuzzer for FUZZ_SECONDS (60 unless set), from the seed corpus and
# what earlier runs found; shows its log only when it fails.
set -euo pipefail
fuzzer=$1
seeds=$2
work=$3
mkdir -p "$work/corpus" "$work/findings"
status=0
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$work/fuzz.log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
    cat "$work/fuzz.log" >&2
    exit "$status"
fi
grep -m1 '^stat::number_of_executed_units' "$work/fuzz.log" || true
