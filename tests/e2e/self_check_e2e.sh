#!/usr/bin/env bash
# The end-to-end helpers must turn a wrong expectation into a failing run.
set -euo pipefail
lib="$(dirname "$0")/e2e_lib.sh"
status=0
bash -c 'set -euo pipefail; source "$1" "$2"; printf a >"$work/f"; expect_bytes "$work/f" b; finish' \
    _ "$lib" "$1" >/dev/null 2>&1 || status=$?
if [ "$status" != 1 ]; then
    echo "FAIL: a wrong expectation gave exit code $status" >&2
    exit 1
fi
echo "a wrong expectation fails the run"
