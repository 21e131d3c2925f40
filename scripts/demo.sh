#!/usr/bin/env bash
# Builds tiltrun and runs it on the demo settings file, whose commands say
# which orientation was chosen. With no display of your own, it shows both
# shapes on private Xvfb screens.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt) xvfb
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target tiltrun -j"$(nproc)" >/dev/null

run_demo() {
    timeout 10 build/linux-release/tiltrun demo/tiltrun.ini
    sleep 0.3 # the command runs detached; give it a moment to print
}

if [ -n "${DISPLAY:-}" ]; then
    echo "On your display $DISPLAY:"
    run_demo
    exit 0
fi
for screen in 640x480 480x640; do
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
    echo "On a ${screen} screen:"
    DISPLAY=":$(cat "$display_file")" run_demo
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    rm -f "$display_file"
done
