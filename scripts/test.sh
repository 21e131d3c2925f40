#!/usr/bin/env bash
# Builds tiltrun with its tests and runs every one of them: the Linux build,
# then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt scripts/test-deps.txt)
jobs=$(nproc)

cmake -S . -B build/test >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows
