#!/usr/bin/env bash
# The README's kanshi recipe: kanshi from Debian on a headless sway, with a
# profile for one output turned upright and one for two outputs side by
# side, runs tiltrun through `exec` each time it applies one, and tiltrun
# opens the command for the shape kanshi gave the screen. Headless sway
# cannot unplug an output, but `swaymsg create_output` adds one, which
# changes the profile.
set -euo pipefail

source "$(dirname "$0")/e2e_lib.sh"
command -v kanshi >/dev/null || { echo "FAIL: kanshi is not installed" >&2; exit 1; }
# kanshi applies a profile only once sway has told it of the outputs and
# has applied its configuration, which on a busy machine takes a while.
wait_for_record() {
    wait_until 15 -e "$work/record"
}

printf '[portrait]\nexec=%s|tall\n[landscape]\nexec=%s|wide\n' "$recorder" "$recorder" \
    >"$work/settings.ini"
cat >"$work/kanshi.config" <<KANSHI
profile upright {
    output HEADLESS-1 enable transform 90
    exec $tiltrun $work/settings.ini
}
profile docked {
    output HEADLESS-1 enable transform normal
    output HEADLESS-2 enable
    exec $tiltrun $work/settings.ini
}
KANSHI

# sway will not run as root, so it runs as nobody, on a runtime directory of
# its own; kanshi and tiltrun connect as the test's user.
chmod 711 "$work"
start_sway 1 "xwayland disable"
export RECORD="$work/record"
rm -f "$RECORD"
kanshi -c "$work/kanshi.config" >"$work/kanshi.log" 2>&1 &
more_server_pids+=("$!")
expect_launch "kanshi's upright profile" tall

rm -f "$RECORD"
swaysock=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' | head -1)
[ -S "$swaysock" ] || { echo "FAIL: no sway IPC socket in $XDG_RUNTIME_DIR" >&2; exit 1; }
timeout 5 swaymsg -s "$swaysock" create_output >/dev/null || fail "swaymsg create_output failed"
expect_launch "kanshi's docked profile, after a second output came" wide
grep -q "docked" "$work/kanshi.log" || fail "kanshi did not apply the docked profile: $(cat "$work/kanshi.log")"

finish
