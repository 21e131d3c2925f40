#!/usr/bin/env bash
# Builds tiltrun with its tests and runs every one of them: the Linux build,
# the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# a minute of fuzzing, then the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt scripts/test-deps.txt)
jobs=$(nproc)
end_to_end='end_to_end|install_and_package'

cmake -S . -B build/test >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

sanitizers='-fsanitize=address,undefined -fno-sanitize-recover=all'
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_C_FLAGS="$sanitizers" >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" -E "$end_to_end"

cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTILTRUN_FUZZ=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" --target settings_fuzzer
mkdir -p build/fuzz/corpus build/fuzz/findings
build/fuzz/tests/fuzz/settings_fuzzer -max_total_time=60 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/findings/ build/fuzz/corpus tests/fuzz/corpus

cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
ctest --preset windows
