#!/usr/bin/env bash
# The options on the built programs: an orientation given on a screen of the
# other shape, output that cannot be written, --help beside a FIFO at the
# default path, the desktop entry's actions, and tiltrun-check --notify
# against a stand-in notification server on a private bus.
set -euo pipefail

source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
desktop_entry=$(realpath "$3")
notification_server=$(realpath "$(dirname "$0")/notification_server.py")
settings_dir="$XDG_CONFIG_HOME/tiltrun"
default_settings="$settings_dir/tiltrun.ini"
mkdir -p "$settings_dir"

milliseconds() { echo $(($(date +%s%N) / 1000000)); }

# tiltrun-check's report in $work/check-output, and its exit status in
# $status.
run_check() {
    status=0
    RECORD="$work/record" timeout 20 "$check" "$@" >"$work/check-output" 2>&1 || status=$?
}

expect_check_line() { # name, line
    grep -qxF -- "$2" "$work/check-output" || fail "$1: no line [$2] in: $(cat "$work/check-output")"
}

both="[portrait]\nexec=$recorder|tall\n[landscape]\nexec=$recorder|wide\n"

# An orientation given: the screen is not asked, whatever its shape.
start_xvfb 1280x800
run_tiltrun "$both" --portrait "$work/settings.ini"
expect_launch "--portrait on a landscape screen" tall
run_check --portrait "$work/settings.ini"
[ "$status" = 0 ] || fail "tiltrun-check --portrait: exit status $status"
expect_check_line "tiltrun-check --portrait" "Orientation: portrait (given by --portrait)"
expect_check_line "tiltrun-check --portrait" "Screen: not asked"
start_xvfb 800x1280
run_tiltrun "$both" --landscape "$work/settings.ini"
expect_launch "--landscape on a portrait screen" wide
run_tiltrun "$both"
expect_launch "no option on a portrait screen" tall
rm -f "$work/record"
status=0
timeout 5 "$tiltrun" --portrait --landscape "$work/settings.ini" 2>"$work/output" || status=$?
[ "$status" = 2 ] || fail "both orientations: exit status $status"
[ -s "$work/output" ] || fail "both orientations: nothing on standard error"
expect_nothing "both orientations"

# Output that cannot be written ends with status 1, as it does for GNU tools.
for command in "$tiltrun --help" "$tiltrun --version" "$check --help" "$check --version" \
    "$check $work/settings.ini"; do
    status=0
    # shellcheck disable=SC2086 # the command's words
    timeout 10 $command >/dev/full 2>/dev/null || status=$?
    [ "$status" = 1 ] || fail "$command >/dev/full: exit status $status"
done

# --help names the FIFO at the default path without opening it: its writer,
# waiting for a reader, stays waiting.
mkfifo "$default_settings"
(
    exec 3>"$default_settings"
    touch "$work/writer-woke"
) &
writer=$!
for program in "$tiltrun" "$check"; do
    timeout 5 "$program" --help >"$work/output" || fail "$program --help: exit status $?"
    grep -qxF "Without SETTINGS-FILE: $default_settings" "$work/output" ||
        fail "$program --help names another default: $(cat "$work/output")"
    timeout 5 "$program" --version >/dev/null || fail "$program --version: exit status $?"
done
sleep 0.3
[ -e "$work/writer-woke" ] && fail "--help or --version opened the FIFO at the default path"
# Nor do they wait on a session bus that takes the connection and never
# answers, as readying GIO for a report would, for a second.
start_silent_server "$work/silent-bus.out" unix "$work/silent-bus"
for option in --help --version; do
    started=$(milliseconds)
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/silent-bus" timeout 5 "$check" $option >/dev/null ||
        fail "tiltrun-check $option on a silent bus: exit status $?"
    took=$(($(milliseconds) - started))
    [ "$took" -lt 700 ] || fail "tiltrun-check $option waited $took ms on a silent bus"
done
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
rm -f "$default_settings"

# A private desktop whose text editor is the recorder, and a private session
# bus.
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS=/usr/share
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/tiltrun-editor.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tiltrun Editor
Exec=$recorder %f
MimeType=text/plain;
DESKTOP
printf '[Default Applications]\ntext/plain=tiltrun-editor.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

start_session_bus "$work/bus"

notification_pid=
start_notification_server() { # capabilities, mode
    rm -f "$work/notified" "$work/server-output"
    timeout 60 "$notification_server" "$work/notified" "$1" "$2" >"$work/server-output" 2>&1 &
    notification_pid=$!
    more_server_pids+=("$notification_pid")
    if ! wait_until 5 -s "$work/server-output" || [ "$(head -1 "$work/server-output")" != ready ]; then
        echo "FAIL: the notification server did not start: $(cat "$work/server-output")" >&2
        exit 1
    fi
}
stop_notification_server() {
    stop_server notification_pid
}

# The field of the last notification recorded.
notified() { # field
    /usr/bin/python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
value = json.loads(lines[-1])[sys.argv[2]] if lines else ""
print("\n".join(value) if isinstance(value, list) else value)' "$work/notified" "$1"
}

# A broken file: its verdict, with the cause and the next step, and a click
# that opens the file in the text editor.
printf '[portrait]\nexec=%s --flag\n' "$recorder" >"$work/broken.ini"
start_notification_server actions,body click
rm -f "$work/record"
run_check --notify "$work/broken.ini"
[ "$status" = 1 ] || fail "--notify on a broken file: exit status $status"
[ -s "$work/check-output" ] && fail "--notify printed: $(cat "$work/check-output")"
if [ ! -s "$work/notified" ]; then
    fail "--notify on a broken file: no notification"
else
    [ "$(notified summary)" = "Tiltrun opens nothing" ] || fail "summary: $(notified summary)"
    body=$(notified body)
    for start in "Orientation: portrait" "Opens nothing: " "Cause: " \
        "Next: edit \"$work/broken.ini\": write the exec line under [portrait] (line 2) as exec=$recorder|--flag"; do
        case $body in *"$start"*) ;; *) fail "the body has no [$start]: $body" ;; esac
    done
    [ "$(notified actions)" = $'default\nOpen the settings file\nedit\nOpen the settings file' ] ||
        fail "actions: $(notified actions)"
    [ "$(notified app)" = Tiltrun ] || fail "application name: $(notified app)"
fi
if ! wait_for_record; then
    fail "the action opened no editor"
elif ! tr '\0' '\n' <"$work/record" | grep -qxF "$work/broken.ini"; then
    fail "the editor got: $(tr '\0' '|' <"$work/record")"
fi
stop_notification_server

# A server without actions, and one that closes the notification: the check
# ends at once, having opened nothing.
for server in "body keep" "actions close"; do
    # shellcheck disable=SC2086 # capabilities and mode
    start_notification_server $server
    rm -f "$work/record"
    started=$(milliseconds)
    run_check --notify "$work/broken.ini"
    took=$(($(milliseconds) - started))
    [ "$status" = 1 ] || fail "$server: exit status $status"
    [ -s "$work/notified" ] || fail "$server: no notification"
    [ "$took" -lt 2000 ] || fail "$server: tiltrun-check stayed $took ms"
    expect_nothing "$server"
    stop_notification_server
done

# No notification server, and one that never answers: the report on
# standard output, within the call's bound of 2 s.
for server in none mute; do
    [ "$server" = mute ] && start_notification_server actions mute
    started=$(milliseconds)
    run_check --notify "$work/broken.ini"
    took=$(($(milliseconds) - started))
    [ "$status" = 1 ] || fail "$server: exit status $status"
    expect_check_line "$server" "Cause: \"$recorder\" exists, and a | must stand between it and its parameters"
    [ "$took" -lt 3500 ] || fail "$server: tiltrun-check took $took ms"
    stop_notification_server
done

# The desktop entry's actions, validated and run as a menu runs them.
desktop-file-validate "$desktop_entry" >"$work/output" 2>&1 || fail "desktop-file-validate: $(cat "$work/output")"
actions=$(sed -n 's/^Actions=//p' "$desktop_entry")
[ "$actions" = "portrait;landscape;why;" ] || fail "actions: $actions"
action_line() { # action, key
    sed -n "/^\[Desktop Action $1\]/,/^\[/s/^$2=//p" "$desktop_entry"
}
[ "$(action_line portrait Name)" = "Open the portrait command" ] || fail "portrait action's name"
[ "$(action_line landscape Name)" = "Open the landscape command" ] || fail "landscape action's name"
[ "$(action_line why Name)" = "Why did nothing open?" ] || fail "why action's name"
printf '%b' "$both" >"$default_settings"
start_xvfb 1280x800
start_notification_server actions,body close
for action in portrait landscape why; do
    rm -f "$work/record"
    status=0
    # shellcheck disable=SC2046 # the Exec line's words, as the entry has no field codes
    PATH="$(dirname "$tiltrun"):$(dirname "$check"):$PATH" RECORD="$work/record" \
        timeout 10 $(action_line "$action" Exec) >"$work/output" 2>&1 || status=$?
    case $action in
    portrait) expect_launch "the portrait action on a landscape screen" tall ;;
    landscape) expect_launch "the landscape action" wide ;;
    why)
        [ "$status" = 0 ] || fail "the why action: exit status $status: $(cat "$work/output")"
        [ "$(notified summary)" = "Tiltrun opens tiltrun-recorder" ] ||
            fail "the why action's summary: $(notified summary)"
        ;;
    esac
done
stop_notification_server

finish
