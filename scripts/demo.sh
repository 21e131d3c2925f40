#!/usr/bin/env bash
# Builds tiltrun and runs it on the demo settings file, whose commands say
# which orientation was chosen: on private Xvfb screens of both shapes, then
# in your own session when it has a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt) xvfb
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release --target tiltrun tiltrun-check tiltrun-open -j"$(nproc)" >/dev/null

run_demo() {
    timeout 10 build/linux-release/tiltrun demo/tiltrun.ini
    sleep 0.3 # the command runs detached; give it a moment to print
}

# Tiltrun asks the Wayland compositor first, then the X server: the private
# screens are shown with the session's variables unset, so that only they
# can answer.
session_wayland_display=${WAYLAND_DISPLAY:-}
session_display=${DISPLAY:-}
unset WAYLAND_DISPLAY WAYLAND_SOCKET DISPLAY
echo "On private Xvfb screens, with this session's WAYLAND_DISPLAY, WAYLAND_SOCKET and DISPLAY unset:"
servers_dir=$(mktemp -d)
source scripts/servers.sh
trap 'stop_servers; rm -rf "$servers_dir"' EXIT
for screen in 640x480 480x640; do
    start_xvfb "$screen"
    echo "On a ${screen} screen:"
    run_demo
done
stop_servers
unset DISPLAY

# A socket passed in WAYLAND_SOCKET serves one client only: the session is
# asked by name.
[ -n "$session_wayland_display$session_display" ] || exit 0
[ -n "$session_wayland_display" ] && export WAYLAND_DISPLAY=$session_wayland_display
[ -n "$session_display" ] && export DISPLAY=$session_display
screen=$(timeout 10 build/linux-release/tiltrun-check demo/tiltrun.ini | sed -n 's/^Screen: //p')
echo "In your session (screen $screen):"
run_demo
