#!/usr/bin/env bash
# Documents and desktop entries on session buses of the test's own: an
# application that a real dbus-daemon starts, desktop entries as commands,
# and buses that answer their first step and then stall, each of which
# must not keep the document from opening, nor leave anything running.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
helper="$(dirname "$tiltrun")/tiltrun-open"
stand_in=$(realpath "$(dirname "$0")/stand_in_server.py")
unset DISPLAY WAYLAND_DISPLAY
# The stand-ins outlast the cases; the script ends them.
export STAND_IN_LIFETIME=120

server_pids=()
stop_stand_ins() {
    local pid
    for pid in "${server_pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    cleanup
}
trap stop_stand_ins EXIT

# A private desktop: text opens with the recorder; directories with an
# application that D-Bus starts, whose Exec line (used without a bus) is
# the recorder too.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS=/usr/share
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/services" "$work/docs/a folder"
cat >"$XDG_DATA_HOME/applications/tiltrun-recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tiltrun Recorder
Exec=$recorder %F
MimeType=text/plain;
DESKTOP
cat >"$XDG_DATA_HOME/applications/org.tiltrun.StandIn.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tiltrun Stand-in
Exec=$recorder %U
DBusActivatable=true
MimeType=inode/directory;
DESKTOP
printf '[Default Applications]\ntext/plain=tiltrun-recorder.desktop\ninode/directory=org.tiltrun.StandIn.desktop\n' \
    >"$XDG_CONFIG_HOME/mimeapps.list"
cat >"$work/services/org.tiltrun.StandIn.service" <<SERVICE
[D-BUS Service]
Name=org.tiltrun.StandIn
Exec=/usr/bin/python3 $stand_in application org.tiltrun.StandIn $work/activated
SERVICE
# One that takes 3 s to start, more than a bus is given to answer.
cat >"$XDG_DATA_HOME/applications/org.tiltrun.SlowStandIn.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tiltrun Slow Stand-in
Exec=$recorder %U
DBusActivatable=true
DESKTOP
cat >"$work/services/org.tiltrun.SlowStandIn.service" <<SERVICE
[D-BUS Service]
Name=org.tiltrun.SlowStandIn
Exec=/usr/bin/python3 $stand_in application org.tiltrun.SlowStandIn $work/slow-activated 3
SERVICE
printf 'a note\n' >"$work/docs/my note.txt"
note_uri="file://$work/docs/my%20note.txt"
folder_uri="file://$work/docs/a%20folder"
printf '[portrait]\nexec=%s\n[landscape]\nexec=%s\n' "$work/docs/my note.txt" "$work/docs/my note.txt" \
    >"$work/note.ini"
printf '[portrait]\nexec=%s\n[landscape]\nexec=%s\n' "$work/docs/a folder" "$work/docs/a folder" \
    >"$work/folder.ini"

# A real session bus that starts the stand-in, at $work/NAME.bus, or with
# "tcp" at a port of 127.0.0.1 instead; its address in $work/NAME.address.
start_bus() { # name, [tcp]
    local listen="unix:path=$work/$1.bus"
    [ "${2:-}" = tcp ] && listen="tcp:host=127.0.0.1,port=0"
    cat >"$work/$1.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$listen</listen>
  <servicedir>$work/services</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/$1.conf" --nofork --nopidfile --print-address \
        >"$work/$1.address" 2>"$work/$1.log" &
    server_pids+=("$!")
    printf -v "${1}_pid" '%s' "$!"
    wait_until 5 -s "$work/$1.address" ||
        { echo "FAIL: the bus $1 did not start: $(cat "$work/$1.log")" >&2; exit 1; }
}

# A stand-in bus (stand_in_server.py), once it listens; what it prints
# goes to $work/NAME.out.
start_stand_in() { # name, stand_in_server.py arguments
    local name=$1
    shift
    python3 "$stand_in" "$@" >"$work/$name.out" &
    server_pids+=("$!")
    wait_until 5 -s "$work/$name.out" ||
        { echo "FAIL: the stand-in $name did not start" >&2; exit 1; }
}

expect_check_line() { # name, line
    grep -qxF "$2" "$work/check-output" || fail "$1: tiltrun-check said: $(cat "$work/check-output")"
}

start_bus main
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/main.bus"

# The application D-Bus starts has its Open call by the time tiltrun-open
# ends, every time; through tiltrun, within a bound.
opened=0
for run in $(seq 10); do
    rm -f "$work/activated"
    RECORD="$work/record" timeout 10 "$helper" "$work/docs/a folder" || true
    [ "$(cat "$work/activated" 2>/dev/null)" = "$(printf 'Open\n%s' "$folder_uri")" ] &&
        opened=$((opened + 1))
done
[ "$opened" = 10 ] ||
    fail "activatable application, tiltrun-open: opened in $opened of 10 runs; the bus said: $(cat "$work/main.log")"
opened=0
for run in $(seq 10); do
    rm -f "$work/activated"
    run_quietly "$work/folder.ini"
    wait_until 5 -e "$work/activated" &&
        [ "$(cat "$work/activated")" = "$(printf 'Open\n%s' "$folder_uri")" ] &&
        opened=$((opened + 1))
done
[ "$opened" = 10 ] || fail "activatable application, tiltrun: opened in $opened of 10 runs"
[ -e "$work/record" ] && fail "activatable application: its Exec line ran as well"
"$check" "$work/folder.ini" >"$work/check-output" || fail "activatable application: tiltrun-check failed"
expect_check_line "activatable application" \
    "Opens: $folder_uri with Tiltrun Stand-in (the parameters are not used)"
expect_check_line "activatable application" "Launch: with the session bus"
expect_check_line "activatable application" "D-Bus starts it as org.tiltrun.StandIn"

# An application that is slow to start gets the document once, from D-Bus,
# and its Exec line is not run as well.
rm -f "$work/record"
started=$(date +%s%N)
RECORD="$work/record" timeout 12 "$helper" org.tiltrun.SlowStandIn.desktop "$work/docs/a folder" || true
took=$((($(date +%s%N) - started) / 1000000))
[ "$(cat "$work/slow-activated" 2>/dev/null)" = "$(printf 'Open\n%s' "$folder_uri")" ] ||
    fail "slow application: it received [$(cat "$work/slow-activated" 2>/dev/null)]"
[ "$took" -lt 10000 ] || fail "slow application: tiltrun-open took $took ms"
sleep 0.5
[ -e "$work/record" ] && fail "slow application: its Exec line ran as well"

# Desktop entries as commands: a file, executable or not, and a desktop ID,
# start their application with the parameters as its files; tiltrun-check
# tells the command line the recorder then receives: field codes within a
# word, %u giving a local file's path, %f nothing for a URL, no field code
# at all, and a terminal for Terminal=true. A Hidden entry, one whose
# TryExec program is missing, one without Exec, and one whose Path is no
# directory start nothing.
cp "$XDG_DATA_HOME/applications/tiltrun-recorder.desktop" "$work/recorder.desktop"
cp "$work/recorder.desktop" "$work/executable.desktop"
chmod +x "$work/executable.desktop"
with_exec() { sed "s|^Exec=.*|$1|" "$work/recorder.desktop"; }
with_exec "Exec=$recorder --file=%u 100%%" >"$work/in-word.desktop"
with_exec "Exec=$recorder %f %U" >"$work/uris.desktop"
with_exec "Exec=$recorder" >"$work/bare.desktop"
{ with_exec "Exec=$recorder %F"; echo Terminal=true; } >"$work/terminal.desktop"
# GIO starts it through D-Bus only by a name that is a bus name, and a bus
# that cannot start the name has its Exec line run.
{ cat "$work/recorder.desktop"; echo DBusActivatable=true; } >"$work/no-bus-name.desktop"
cp "$work/no-bus-name.desktop" "$work/org.tiltrun.NoService.desktop"
mkdir -p "$work/terminal"
cp "$recorder" "$work/terminal/gnome-terminal"
{ cat "$work/recorder.desktop"; echo Hidden=true; } >"$work/hidden.desktop"
{ cat "$work/recorder.desktop"; echo TryExec=tiltrun-no-such-program; } >"$work/try-exec.desktop"
grep -v '^Exec=' "$work/recorder.desktop" >"$work/no-exec.desktop"
{ cat "$work/recorder.desktop"; echo Path=/tiltrun-no-such-directory; } >"$work/no-directory.desktop"
printf '#!/bin/sh\n[Desktop Entry]\n' >"$work/bin/not-an-entry.desktop"
chmod +x "$work/bin/not-an-entry.desktop"
cd "$work/docs"
user_path=$PATH
export PATH="$work/terminal:$PATH"
for command in "$work/recorder.desktop|'my note.txt' ../docs" \
    "$work/executable.desktop|'my note.txt'" "tiltrun-recorder.desktop|'my note.txt'" \
    "$work/in-word.desktop|'my note.txt'" "$work/uris.desktop|https://example.org/a#b 'my note.txt'" \
    "$work/bare.desktop|'my note.txt'" "$work/terminal.desktop|'my note.txt'" \
    "$work/no-bus-name.desktop|'my note.txt'" "$work/org.tiltrun.NoService.desktop|'my note.txt'"; do
    printf '[portrait]\nexec=%s\n[landscape]\nexec=%s\n' "$command" "$command" >"$work/entry.ini"
    "$check" "$work/entry.ini" >"$work/check-output" || fail "$command: tiltrun-check said: $(cat "$work/check-output")"
    grep -q '^Opens: the application "Tiltrun Recorder", which the desktop entry ' "$work/check-output" ||
        fail "$command: tiltrun-check said: $(cat "$work/check-output")"
    grep -q '^D-Bus starts it' "$work/check-output" &&
        fail "$command: tiltrun-check said: $(cat "$work/check-output")"
    expected=$(sed -n '/^Command line, one argument per line/,/^Launch:/p' "$work/check-output" |
        sed '1,2d;$d')
    rm -f "$work/record" "$work/record.signals"
    RECORD="$work/record" timeout 5 "$work/with-signals-held" "$tiltrun" "$work/entry.ini" ||
        fail "$command: tiltrun failed"
    if ! wait_for_record; then
        fail "$command: the application did not start"
    else
        actual=$(tail -n +2 "$work/record" | tr '\0' '\n')
        [ "$actual" = "$expected" ] || fail "$command: received [$actual], tiltrun-check said [$expected]"
        [ -n "$actual" ] || fail "$command: no files received"
        # GIO ignores SIGPIPE where it speaks to the bus: not so the application.
        expect_clean_slate "$command"
    fi
done
export PATH=$user_path
for entry in hidden no-exec no-directory try-exec; do
    printf '[portrait]\nexec=%s|x\n[landscape]\nexec=%s|x\n' "$work/$entry.desktop" "$work/$entry.desktop" \
        >"$work/entry.ini"
    status=0
    "$check" "$work/entry.ini" >"$work/check-output" || status=$?
    [ "$status" = 1 ] || fail "$entry entry: tiltrun-check exit status $status"
    run_quietly "$work/entry.ini"
    expect_nothing "$entry entry"
done
expect_check_line "TryExec" "Opens nothing: the desktop entry \"$work/try-exec.desktop\" starts nothing \
here: its TryExec program \"tiltrun-no-such-program\" is not installed"
# An executable script whose name ends in .desktop is still a program.
printf '[portrait]\nexec=not-an-entry.desktop\n[landscape]\nexec=not-an-entry.desktop\n' >"$work/entry.ini"
"$check" "$work/entry.ini" >"$work/check-output" || true
expect_check_line "a script named .desktop" "Opens: the program \"$work/bin/not-an-entry.desktop\""
cd /

# A script with #! but without the execute bit opens as a document, and
# tiltrun-check says how to run it instead.
printf '#!/bin/sh\necho hello\n' >"$work/docs/script.txt"
printf '[portrait]\nexec=%s\n[landscape]\nexec=%s\n' "$work/docs/script.txt" "$work/docs/script.txt" \
    >"$work/script.ini"
"$check" "$work/script.ini" >"$work/check-output" || fail "script without x: tiltrun-check failed"
expect_check_line "script without x" "To run it as a program: chmod +x $work/docs/script.txt"

# tiltrun-check asks a bus that never answers only for a document: for a
# program it ends at once, and a FIFO's 2 s count from its reading, for a
# document too, whose bus is asked after it.
start_stand_in silent-bus full unix "$work/silent.bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/silent.bus"
printf '[portrait]\nexec=tiltrun-recorder\n[landscape]\nexec=tiltrun-recorder\n' >"$work/program.ini"
started=$(date +%s%N)
"$check" "$work/program.ini" >"$work/check-output" || fail "program, silent bus: tiltrun-check failed"
took=$((($(date +%s%N) - started) / 1000000))
[ "$took" -lt 200 ] || fail "program, silent bus: tiltrun-check took $took ms"
fifo_check() { # seconds the writer holds the FIFO, expected status
    rm -f "$work/settings.fifo" "$work/fifo-written"
    mkfifo "$work/settings.fifo"
    python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
os.write(fd, open(sys.argv[2], "rb").read())
open(sys.argv[4], "w").close()
time.sleep(float(sys.argv[3]))' "$work/settings.fifo" "$work/note.ini" "$1" "$work/fifo-written" &
    local writer=$! status=0
    wait_until 5 -e "$work/fifo-written" || fail "FIFO held $1 s: the writer did not start"
    timeout 10 "$check" "$work/settings.fifo" >"$work/check-output" || status=$?
    wait "$writer" || true
    [ "$status" = "$2" ] || fail "FIFO held $1 s, silent bus: tiltrun-check exit status $status: $(cat "$work/check-output")"
}
fifo_check 0.6 0
expect_check_line "FIFO held 0.6 s" "Launch: without the session bus, which did not answer"
fifo_check 2.5 1
expect_check_line "FIFO held 2.5 s" "  is a FIFO whose end did not come within 2 s: tiltrun takes nothing from it"

# Buses that answer the first step and then keep GIO waiting, and buses
# GIO would start: the document opens within 4 s all the same, and nothing
# tiltrun started is left 12 s later. Each case's processes are known by a
# variable of their environment.
start_bus frozen
start_stand_in rejected rejected unix "$work/rejected.bus"
start_stand_in unterminated unterminated unix "$work/unterminated.bus"
start_stand_in after-ok after-ok unix "$work/after-ok.bus" "$work/frozen.bus" "$frozen_pid"
start_stand_in after-hello after-hello unix "$work/after-hello.bus" "$work/main.bus"
start_stand_in ipv4-silent silent tcp
start_bus tcp tcp
main_port=$(sed -n 's/^tcp:host=127.0.0.1,port=\([0-9]*\),.*/\1/p' "$work/tcp.address")
ipv6=yes
python3 "$stand_in" silent tcp6 "$main_port" >"$work/ipv6.out" 2>"$work/ipv6.log" &
server_pids+=("$!")
wait_until 5 -s "$work/ipv6.out" || ipv6=no
head -c 16 /dev/urandom >"$work/nonce"
start_silent_server "$work/silent-x.out" x11

fetch_gvfs

silent="Launch: without the session bus, which did not answer"
cases=(
    "rejected|unix:path=$work/rejected.bus|$silent"
    "unterminated|unix:path=$work/unterminated.bus|$silent"
    "frozen after OK|unix:path=$work/after-ok.bus|$silent"
    "frozen after Hello, GVfs|unix:path=$work/after-hello.bus|$silent|gvfs"
    "family=ipv6 on IPv4|tcp:host=127.0.0.1,port=$(cat "$work/ipv4-silent.out"),family=ipv6|$silent"
    "nonce-tcp|nonce-tcp:host=127.0.0.1,port=$(cat "$work/ipv4-silent.out"),noncefile=$work/nonce|$silent"
    "autolaunch, silent X|autolaunch:|Launch: without a session bus, as there is none to use"
)
if [ "$ipv6" = yes ]; then
    cases+=("localhost, ::1 stalls|tcp:host=localhost,port=$main_port|$silent")
else
    echo "SKIPPED: no [::1]:$main_port here for the stalling IPv6 loopback: $(cat "$work/ipv6.log")" >&2
fi
# Each case runs in a directory of its own, all at once.
run_case() { # directory, address, module
    export DBUS_SESSION_BUS_ADDRESS=$2
    # dbus-launch would wait on this X server, and the screen query does.
    if [ "$2" = autolaunch: ]; then
        export DISPLAY="127.0.0.1:$(cat "$work/silent-x.out")"
    fi
    if [ "$3" = gvfs ]; then
        export GIO_MODULE_DIR=$gvfs_module LD_LIBRARY_PATH=$gvfs_libraries
    fi
    local started
    started=$(date +%s%N)
    TILTRUN_E2E_CASE=$marker RECORD="$1/record" timeout 5 "$tiltrun" "$work/note.ini" ||
        echo "tiltrun failed" >>"$1/failure"
    wait_until 5 -e "$1/record" || true
    echo $((($(date +%s%N) - started) / 1000000)) >"$1/time"
    TILTRUN_E2E_CASE=$marker timeout 12 "$check" "$work/note.ini" >"$1/check-output" 2>&1 ||
        echo "tiltrun-check failed" >>"$1/failure"
}
marker="tiltrun-e2e-$$"
case_pids=()
for index in "${!cases[@]}"; do
    IFS='|' read -r name address way module <<<"${cases[$index]}"
    mkdir -p "$work/case-$index"
    run_case "$work/case-$index" "$address" "$module" &
    case_pids+=("$!")
done
cases_started=$(date +%s)
wait "${case_pids[@]}" || true
for index in "${!cases[@]}"; do
    IFS='|' read -r name address way module <<<"${cases[$index]}"
    directory="$work/case-$index"
    [ -e "$directory/failure" ] && fail "$name: $(cat "$directory/failure")"
    if [ ! -e "$directory/record" ]; then
        fail "$name: the document did not open"
    else
        [ "$(cat "$directory/time")" -lt 4000 ] || fail "$name: the document took $(cat "$directory/time") ms"
        # The application gets the user's own bus address.
        expect_bytes "$directory/record.bus" "$address"
    fi
    cp "$directory/check-output" "$work/check-output"
    expect_check_line "$name" "Opens: $note_uri with Tiltrun Recorder (the parameters are not used)"
    expect_check_line "$name" "$way"
done
sleep $((cases_started + 12 - $(date +%s) > 0 ? cases_started + 12 - $(date +%s) : 0))
left=$(grep -lzx "TILTRUN_E2E_CASE=$marker" /proc/[0-9]*/environ 2>/dev/null || true)
for environ in $left; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    fail "left running 12 s after the bus cases: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    kill -9 "$pid" 2>/dev/null || true
done

finish
