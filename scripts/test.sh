#!/usr/bin/env bash
# Builds tiltrun with its tests and runs every one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt) libgtest-dev xvfb
cmake -S . -B build/test >/dev/null
cmake --build build/test -j"$(nproc)"
ctest --test-dir build/test --output-on-failure -j"$(nproc)"
