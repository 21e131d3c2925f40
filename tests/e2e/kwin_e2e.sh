#!/usr/bin/env bash
# The primary screen on KWin's Wayland socket: KWin publishes its output
# order, the user's primary first, and that output counts before the
# built-in panel and the first screen. A virtual KWin with two outputs, a
# tall Virtual-0 and Virtual-1 turned wide, on a session bus and a socket of
# the test's own; kscreen-doctor sets which one is primary. Where KWin or
# kscreen-doctor is not installed, the test says SKIPPED and exits 77.
set -euo pipefail
if ! command -v kwin_wayland >/dev/null || ! command -v kscreen-doctor >/dev/null; then
    echo "SKIPPED: kwin_wayland and kscreen-doctor (kwin-wayland, libkf5screen-bin) are needed" >&2
    exit 77
fi
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
unset DISPLAY WAYLAND_SOCKET
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

start_session_bus "$work/bus"
# The installed binary carries a file capability that a container may refuse
# to honour; a plain copy runs without it.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
"$work/kwin_wayland" --virtual --width 800 --height 1280 --output-count 2 --socket kwin-test \
    --no-lockscreen --no-global-shortcuts --no-kactivities >"$work/kwin.log" 2>&1 &
more_server_pids+=("$!")
if ! wait_until 10 -S "$XDG_RUNTIME_DIR/kwin-test"; then
    echo "FAIL: kwin_wayland did not start: $(tail -5 "$work/kwin.log")" >&2
    exit 1
fi
export WAYLAND_DISPLAY=kwin-test

configure() { # kscreen-doctor settings
    QT_QPA_PLATFORM=wayland timeout 10 kscreen-doctor "$@" >"$work/kscreen.log" 2>&1 ||
        fail "kscreen-doctor $*: $(tail -3 "$work/kscreen.log")"
}

# One case: tiltrun opens the expected orientation, and tiltrun-check names
# the screen and the rule. KWin applies a configuration as it comes, so the
# check is asked until it agrees, for at most 5 s.
expect_screen() { # name, settings before the commands, expected, a line of tiltrun-check's
    printf '%b' "$2[landscape]\nexec=tiltrun-recorder|landscape\n[portrait]\nexec=tiltrun-recorder|portrait\n" \
        >"$work/screen.ini"
    local _
    for _ in $(seq 50); do
        "$check" "$work/screen.ini" >"$work/check-output" || true
        grep -qxF -- "$4" "$work/check-output" && break
        sleep 0.1
    done
    grep -qxF -- "$4" "$work/check-output" ||
        fail "$1: tiltrun-check said: $(sed -n '/^Screen/,/^Orientation/p' "$work/check-output")"
    run_quietly "$work/screen.ini"
    expect_launch "$1" "$3"
}

configure output.Virtual-1.rotation.left
expect_screen "Virtual-0 primary" "" portrait \
    "Screen: 800x1280, Wayland output Virtual-0, the primary monitor"
configure output.Virtual-1.priority.1
expect_screen "Virtual-1 primary" "" landscape \
    "Screen: 1280x800, Wayland output Virtual-1, the primary monitor"
grep -qxF "  also connected: Virtual-0, 800x1280" "$work/check-output" ||
    fail "Virtual-1 primary: tiltrun-check said: $(sed -n '/^Screen/,/^Orientation/p' "$work/check-output")"
expect_screen "Virtual-1 primary, Virtual-0 named" "[screen]\noutput=Virtual-0\n" portrait \
    "Screen: 800x1280, Wayland output Virtual-0, named by [screen] output"
configure output.Virtual-0.priority.1
expect_screen "Virtual-0 primary again" "" portrait \
    "Screen: 800x1280, Wayland output Virtual-0, the primary monitor"

finish
