#!/usr/bin/env bash
# Builds tiltrun and runs every test, one leg per CMake preset: the Linux
# build with its unit, end-to-end and package tests; the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer; a minute of fuzzing
# each for the settings, the Wayland query and the X11 query; the Windows
# build under Wine, and its zip. Each leg prints its tests' summary; build
# output and test logs are shown only when something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt scripts/test-deps.txt)
mkdir -p build

leg() { # preset
    echo "== $1"
    if ! { cmake --preset "$1" && cmake --build --preset "$1" -j"$(nproc)"; } >"build/$1-build.log" 2>&1; then
        cat "build/$1-build.log"
        echo "the $1 build failed" >&2
        return 1
    fi
    if ! ctest --preset "$1" >"build/$1-test.log" 2>&1; then
        cat "build/$1-test.log"
        return 1
    fi
    grep -E '^[0-9]+% tests passed|^stat::number_of_executed_units|SKIPPED|\*\*\*Skipped' "build/$1-test.log" || true
}

leg linux
leg sanitize
leg fuzz
leg windows
if ! (cd build/windows && cpack -G ZIP) >build/windows-zip.log 2>&1; then
    cat build/windows-zip.log
    exit 1
fi
echo "== windows zip: $(cd build/windows && ls tiltrun-*-win64.zip)"
