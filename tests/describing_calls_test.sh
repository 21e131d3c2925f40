#!/usr/bin/env bash
# tiltrun-check's describing files write the report from the gathered facts
# alone: their objects call nothing in tiltrun::platform (inline members of
# its plain structs are compiled into them, and are no call to a backend).
# Usage: describing_calls_test.sh DESCRIBING-OBJECT... -- GATHERING-OBJECT
# The gathering's object, which asks the platform, shows that the check can
# fail.
set -euo pipefail

# Prints each object's calls into the platform; the status is 1 when any.
platform_calls() {
    local object calls problems=0
    for object in "$@"; do
        calls=$(nm -C --undefined-only "$object" | sed -nE 's/^ *U (tiltrun::platform::.*)/\1/p')
        if [ -n "$calls" ]; then
            printf '%s calls the platform:\n%s\n' "$object" "$calls"
            problems=1
        fi
    done
    return "$problems"
}

# CMake passes a target's objects as one argument, its list split by ";".
describing=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    IFS=';' read -ra objects <<<"$1"
    describing+=("${objects[@]}")
    shift
done
[ "$#" -eq 2 ] || { echo "usage: $0 DESCRIBING-OBJECT... -- GATHERING-OBJECT" >&2; exit 2; }
[ "${#describing[@]}" -gt 0 ] || { echo "no describing objects given" >&2; exit 2; }
gathering=$2

platform_calls "${describing[@]}"
if platform_calls "$gathering" >/dev/null; then
    echo "$gathering shows no call into the platform: the check cannot see one"
    exit 1
fi
