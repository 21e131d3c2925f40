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
servers_dir=$(mktemp -d)
source scripts/servers.sh
trap 'stop_servers; rm -rf "$servers_dir"' EXIT
for screen in 640x480 480x640; do
    start_xvfb "$screen"
    echo "On a ${screen} screen:"
    run_demo
done
