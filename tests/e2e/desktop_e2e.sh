#!/usr/bin/env bash
# The Linux desktop: the screen's shape from a headless Wayland compositor of
# the test's own, documents and URLs opened with the default application of
# a private XDG set-up, and tiltrun-check telling exactly what tiltrun does
# on one table of cases.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
stand_in=$(realpath "$(dirname "$0")/stand_in_server.py")

# Starts weston headless with one 640x480 output turned by the transform
# given.
start_turned_weston() { # transform
    start_weston "tiltrun-$1" \
        "$(printf '[core]\nidle-time=0\n\n[output]\nname=headless\nmode=640x480\ntransform=%s' "$1")"
}

expect_check_line() {
    grep -qxF "$2" "$work/check-output" || fail "$1: tiltrun-check said: $(cat "$work/check-output")"
}

both="[landscape]\nexec=tiltrun-recorder|landscape\n[portrait]\nexec=tiltrun-recorder|portrait\n"

# Wayland: the output's transform turns the shape.
unset DISPLAY
start_turned_weston normal
run_tiltrun "$both"
expect_launch "wayland normal" landscape
"$check" "$work/settings.ini" >"$work/check-output" || true
expect_check_line "wayland normal" "Screen: 640x480, Wayland output headless, the only screen"

# A socket already connected, passed in WAYLAND_SOCKET, which the command
# does not inherit.
cat >"$work/with-wayland-socket" <<'WRAPPER'
#!/usr/bin/env python3
import os, socket, sys
connection = socket.socket(socket.AF_UNIX)
connection.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ.pop("WAYLAND_DISPLAY")))
os.set_inheritable(connection.fileno(), True)
os.environ["WAYLAND_SOCKET"] = str(connection.fileno())
os.execv(sys.argv[1], sys.argv[1:])
WRAPPER
chmod +x "$work/with-wayland-socket"
saved_tiltrun=$tiltrun
tiltrun="$work/with-wayland-socket"
run_tiltrun "[landscape]\nexec=sh|-c 'exec tiltrun-recorder \"\${WAYLAND_SOCKET-none}\"'\n" \
    "$saved_tiltrun" "$work/settings.ini"
expect_launch "wayland socket passed" none
tiltrun=$saved_tiltrun

start_turned_weston rotate-90
run_tiltrun "$both"
expect_launch "wayland rotate-90" portrait

# A compositor that never answers counts as none, within the bound; and
# with no runtime directory for the socket, nothing is said.
start_silent_server "$work/silent-compositor" unix "$XDG_RUNTIME_DIR/tiltrun-silent"
saved_wayland_display=$WAYLAND_DISPLAY
export WAYLAND_DISPLAY=tiltrun-silent
run_tiltrun "$both"
expect_launch "silent compositor" portrait
saved_runtime_directory=$XDG_RUNTIME_DIR
unset XDG_RUNTIME_DIR
run_tiltrun "$both"
expect_launch "no runtime directory" portrait
export XDG_RUNTIME_DIR=$saved_runtime_directory WAYLAND_DISPLAY=$saved_wayland_display

# The compositor wins over an X server of the other shape.
start_xvfb 640x480
run_tiltrun "$both"
expect_launch "wayland and X11" portrait
stop_server weston_pid
unset WAYLAND_DISPLAY
run_tiltrun "$both"
expect_launch "X11 alone" landscape

# An X server that never answers counts as no display, within the bound.
saved_display=$DISPLAY
start_silent_server "$work/silent-display" x11
export DISPLAY="127.0.0.1:$(cat "$work/silent-display")"
run_tiltrun "$both"
expect_launch "silent X server" portrait
export DISPLAY=$saved_display
"$check" "$work/settings.ini" >"$work/check-output" || true
expect_check_line "X11 alone" "Screen: 640x480, X11 monitor screen, the only screen"
stop_server xvfb_pid
unset DISPLAY

# A private desktop whose default application for text, shell scripts,
# directories and https is the recorder. Nothing reaches the network: the
# recorder only writes down the URI.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS=/usr/share
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$work/docs/a folder"
cat >"$XDG_DATA_HOME/applications/tiltrun-recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tiltrun Recorder
Exec=$work/bin/tiltrun-recorder %u
MimeType=text/plain;inode/directory;x-scheme-handler/https;application/x-shellscript;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<'MIMEAPPS'
[Default Applications]
text/plain=tiltrun-recorder.desktop
inode/directory=tiltrun-recorder.desktop
x-scheme-handler/https=tiltrun-recorder.desktop
application/x-shellscript=tiltrun-recorder.desktop
MIMEAPPS
printf 'a note\n' >"$work/docs/my note.txt"
printf '\x00\x01\x02' >"$work/docs/data.unknown-type"

# Expects the recorder to have received the URI, or the local file's path,
# which an application may be handed instead.
expect_recorded_uri() { # name, URI
    local actual local_path= encoded
    actual=$(tail -n +2 "$work/record" | tr -d '\0')
    if [[ "$2" == file://* ]]; then
        encoded=${2#file://}
        local_path=$(printf '%b' "${encoded//%/\\x}")
    fi
    [ "$actual" = "$2" ] || [ "$actual" = "$local_path" ] ||
        fail "$1: received [$actual], expected $2"
}

# Executable scripts the system cannot start, and fails on without a word:
# without a "#!" line, and with a Windows line end after "#!/bin/sh".
tail -n +2 "$recorder" >"$work/bin/no-interpreter-line"
{ printf '#!/bin/sh\r\n'; tail -n +2 "$recorder"; } >"$work/bin/cr-lf-script"
chmod +x "$work/bin/no-interpreter-line" "$work/bin/cr-lf-script"

# One table for both programs: tiltrun-check must say "Opens" exactly when
# tiltrun opens something, and name what the recorder receives.
cases=(
    "no-interpreter-line|x"
    "cr-lf-script|x"
    "tiltrun-recorder|a \"b c\" d\\\\ e"
    "$work/bin/tiltrun-recorder"
    ""
    "|tiltrun-recorder"
    "no-such-program-anywhere|x"
    "tiltrun-recorder|'open"
    "$work/docs/my note.txt|parameters unused"
    "my note.txt"
    "$work/docs/a folder"
    "https://tiltrun.invalid/page?q=1"
    "$work/docs/data.unknown-type"
    "$work/docs/missing.txt"
)
cd "$work/docs"
for command in "${cases[@]}"; do
    printf '[portrait]\nexec=%s\n' "$command" >"$work/table.ini"
    status=0
    "$check" "$work/table.ini" >"$work/check-output" || status=$?
    run_quietly "$work/table.ini"
    if [ "$status" = 1 ]; then
        expect_nothing "table: $command"
    elif [ "$status" != 0 ]; then
        fail "table: $command: tiltrun-check exit status $status"
    elif ! wait_for_record; then
        fail "table: $command: tiltrun-check says it opens, tiltrun opened nothing"
    elif grep -q '^Opens: the program' "$work/check-output"; then
        expected=$(sed -n '/^Parameters, one per line/,$p' "$work/check-output" | tail -n +2)
        actual=$(tail -n +2 "$work/record" | tr '\0' '\n')
        [ "$(head -1 "$work/record")" = own-session ] || fail "table: $command: not detached"
        [ "$actual" = "$expected" ] || fail "table: $command: received [$actual], check said [$expected]"
    else
        uri=$(sed -n 's/^Opens: \(.*\) with Tiltrun Recorder (the parameters are not used)$/\1/p' \
            "$work/check-output")
        [ -n "$uri" ] || fail "table: $command: tiltrun-check said: $(cat "$work/check-output")"
        expect_recorded_uri "table: $command" "$uri"
    fi
done
cd /

# tiltrun-open is found beside tiltrun, or where it is installed relative
# to it, and never in the working directory or PATH.
helper="$(dirname "$tiltrun")/tiltrun-open"
mkdir -p "$work/portable" "$work/prefix/bin" "$work/prefix/libexec/tiltrun" "$work/alone/bin"
cp "$tiltrun" "$helper" "$work/portable/"
cp "$tiltrun" "$work/prefix/bin/"
cp "$helper" "$work/prefix/libexec/tiltrun/"
cp "$tiltrun" "$check" "$work/alone/"
printf '#!/bin/sh\n"%s" planted\n' "$recorder" >"$work/alone/bin/tiltrun-open"
chmod +x "$work/alone/bin/tiltrun-open"
printf '[portrait]\nexec=%s\n' "$work/docs/my note.txt" >"$work/note.ini"
saved_tiltrun=$tiltrun
note_uri="file://$work/docs/my%20note.txt"
for layout in portable/tiltrun prefix/bin/tiltrun; do
    tiltrun="$work/$layout"
    run_quietly "$work/note.ini"
    if wait_for_record; then
        expect_recorded_uri "helper of $layout" "$note_uri"
    else
        fail "helper of $layout: the document did not open"
    fi
done
tiltrun="$work/alone/tiltrun"
cd "$work/alone/bin"
PATH="$work/alone/bin:$PATH" run_quietly "$work/note.ini"
expect_nothing "a helper in the working directory or PATH"
PATH="$work/alone/bin:$PATH" "$work/alone/tiltrun-check" "$work/note.ini" >"$work/check-output" &&
    fail "tiltrun-check without a helper says it opens"
expect_check_line "no helper" "Opens nothing: tiltrun-open, which opens documents and URIs, is \
neither beside the program nor in ../libexec/tiltrun from it"
cd /
tiltrun=$saved_tiltrun

# A copy whose helper lost its execute bit, as an archive may leave it.
mkdir -p "$work/no-x-bit"
cp "$check" "$helper" "$work/no-x-bit/"
chmod -x "$work/no-x-bit/tiltrun-open"
"$work/no-x-bit/tiltrun-check" "$work/note.ini" >"$work/check-output" &&
    fail "tiltrun-check with a helper that is not executable says it opens"
expect_check_line "helper not executable" "Next: make it executable: chmod +x \
$work/no-x-bit/tiltrun-open"

# Without /proc the executable's own path is unknown: neither the helper
# nor the settings file in the working directory stands in for the ones
# beside it.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    printf '[portrait]\nexec=tiltrun-recorder|planted settings\n' >"$work/alone/bin/tiltrun.ini"
    for arguments in "$work/note.ini" ""; do
        rm -f "$work/record"
        (cd "$work/alone/bin" && RECORD="$work/record" timeout 5 unshare -m sh -c \
            'mount -t tmpfs none /proc && exec "$@"' sh "$tiltrun" ${arguments:+"$arguments"}) ||
            fail "no /proc, arguments [$arguments]: tiltrun failed"
        expect_nothing "no /proc, arguments [$arguments]"
    done
    rm -f "$XDG_CONFIG_HOME/tiltrun/tiltrun.ini"
else
    echo "SKIPPED: hiding /proc from tiltrun needs root and unshare" >&2
fi

# A program that only the empty PATH entry finds (PATH=/usr/bin:) is not
# opened as a document either, though it is a file in the working directory.
mkdir -p "$work/cwd"
printf '#!/bin/sh\n' >"$work/cwd/evil"
chmod +x "$work/cwd/evil"
printf '[portrait]\nexec=evil|x\n' >"$work/evil.ini"
cd "$work/cwd"
PATH="$PATH:" run_quietly "$work/evil.ini"
expect_nothing "a program that only an empty PATH entry finds"
PATH="$PATH:" "$check" "$work/evil.ini" >"$work/check-output" &&
    fail "tiltrun-check says it opens a program that only an empty PATH entry finds"
expect_check_line "only an empty PATH entry" "Opens nothing: only an empty or relative entry of \
PATH finds \"evil\", as \"$work/cwd/evil\", and tiltrun searches only absolute ones"
cd /

# A session bus that takes the connection and never answers counts as
# absent: the document still opens, tiltrun ends at once, and tiltrun-check
# tells the application; also with GVfs's GIO module, which asks the bus as
# soon as a file is named. The module comes from Debian's packages, unpacked
# here and not installed.
fetch_gvfs

# A bus that answers the first step and no more keeps GIO waiting: the
# helper opens the document all the same, without the bus, and says
# nothing. It runs meanwhile.
python3 -c 'import socket, sys, time
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(8)
client, _ = server.accept()
client.recv(256)
client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
time.sleep(60)' "$work/half-bus" &
silent_pids+=("$!")
wait_until 5 -S "$work/half-bus" || { echo "FAIL: the half-answering bus did not start" >&2; exit 1; }
(
    started=$(date +%s%N)
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/half-bus" RECORD="$work/half-bus-record" timeout 30 \
        "$helper" "$work/docs/my note.txt" >"$work/helper-output" 2>&1 || true
    echo $((($(date +%s%N) - started) / 1000000)) >"$work/helper-time"
) &
helper_pid=$!

# Waits for the recorder; fails unless the document opened within 8 s of
# the start given (date +%s%N). False only when it did not open at all.
expect_opened_in_time() { # name, start
    wait_until 10 -e "$work/record" || true
    local opened=$((($(date +%s%N) - $2) / 1000000))
    if [ ! -e "$work/record" ]; then
        fail "$1: the document did not open"
        return 1
    fi
    [ "$opened" -lt 8000 ] || fail "$1: the document took $opened ms"
    return 0
}

start_silent_server "$work/silent-bus.out" unix "$work/silent-bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/silent-bus"
for module in none gvfs; do
    if [ "$module" = gvfs ]; then
        export GIO_MODULE_DIR=$gvfs_module LD_LIBRARY_PATH=$gvfs_libraries
    fi
    rm -f "$work/record" "$work/record.signals" "$work/record.bus"
    started=$(date +%s%N)
    status=0
    RECORD="$work/record" timeout 30 "$work/with-signals-held" "$tiltrun" "$work/note.ini" \
        >"$work/output" 2>&1 || status=$?
    ended=$((($(date +%s%N) - started) / 1000000))
    [ "$status" = 0 ] || fail "silent bus, module $module: exit code $status"
    [ "$ended" -lt 6000 ] || fail "silent bus, module $module: tiltrun took $ended ms"
    [ -s "$work/output" ] && fail "silent bus, module $module: output $(cat "$work/output")"
    if expect_opened_in_time "silent bus, module $module" "$started"; then
        expect_recorded_uri "silent bus, module $module" "$note_uri"
        expect_clean_slate "document on a silent bus, module $module"
        # The application gets the user's own bus back, not the one set aside.
        expect_bytes "$work/record.bus" "$DBUS_SESSION_BUS_ADDRESS"
    fi
    status=0
    timeout 30 "$check" "$work/note.ini" >"$work/check-output" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "silent bus, module $module: tiltrun-check exit status $status"
    expect_check_line "silent bus, module $module" \
        "Opens: $note_uri with Tiltrun Recorder (the parameters are not used)"
done
unset GIO_MODULE_DIR LD_LIBRARY_PATH
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

# A bus at a tcp: address whose host no name server answers for is as
# silent as one that takes the connection: the document opens, and
# tiltrun-check ends, within the handshake's bound, not the resolver's 10 s.
# The name server is a stand-in, named by the resolv.conf of a mount
# namespace of the case's own.
if unshare -m true 2>/dev/null; then
    python3 "$stand_in" dns >"$work/dns" &
    silent_pids+=("$!")
    wait_until 5 -s "$work/dns" || { echo "FAIL: the stand-in name server did not start" >&2; exit 1; }
    echo "nameserver $(cat "$work/dns")" >"$work/resolv.conf"
    with_unanswered_bus_host() { # program, arguments
        DBUS_SESSION_BUS_ADDRESS=tcp:host=tiltrun-bus.test,port=4000 RECORD="$work/record" \
            timeout 10 unshare -m sh -c 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"' \
            sh "$work/resolv.conf" "$@"
    }
    rm -f "$work/record"
    started=$(date +%s%N)
    with_unanswered_bus_host "$tiltrun" "$work/note.ini" >"$work/output" 2>&1 ||
        fail "tcp bus, silent name server: tiltrun failed"
    expect_opened_in_time "tcp bus, silent name server" "$started" || true
    started=$(date +%s%N)
    with_unanswered_bus_host "$check" "$work/note.ini" >"$work/check-output" 2>&1 ||
        fail "tcp bus, silent name server: tiltrun-check failed"
    ended=$((($(date +%s%N) - started) / 1000000))
    [ "$ended" -lt 3000 ] || fail "tcp bus, silent name server: tiltrun-check took $ended ms"
    expect_check_line "tcp bus, silent name server" \
        "Opens: $note_uri with Tiltrun Recorder (the parameters are not used)"
else
    echo "SKIPPED: no mount namespace here, so no name server of the test's own" >&2
fi

# No bus at all, and an X server that never answers: GIO would launch a bus
# through dbus-launch, which waits on that server for good. The document
# opens, and the application gets no bus address, as tiltrun had none.
start_silent_server "$work/silent-display" x11
mkdir -p "$work/runtime-without-bus"
without_bus() { # program, arguments
    env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime-without-bus" \
        DISPLAY="127.0.0.1:$(cat "$work/silent-display")" RECORD="$work/record" timeout 10 "$@"
}
rm -f "$work/record" "$work/record.bus"
started=$(date +%s%N)
without_bus "$tiltrun" "$work/note.ini" >"$work/output" 2>&1 || fail "no bus, silent X server: tiltrun failed"
wait_until 10 -e "$work/record" || true
opened=$((($(date +%s%N) - started) / 1000000))
if [ ! -e "$work/record" ]; then
    fail "no bus, silent X server: the document did not open"
else
    [ "$opened" -lt 8000 ] || fail "no bus, silent X server: the document took $opened ms"
    expect_bytes "$work/record.bus" unset
fi
without_bus "$check" "$work/note.ini" >"$work/check-output" 2>&1 ||
    fail "no bus, silent X server: tiltrun-check failed"
expect_check_line "no bus, silent X server" \
    "Opens: $note_uri with Tiltrun Recorder (the parameters are not used)"
wait "$helper_pid"
helper_ms=$(cat "$work/helper-time")
[ "$helper_ms" -lt 4000 ] || fail "a half-answering bus kept tiltrun-open for $helper_ms ms"
[ -e "$work/half-bus-record" ] || fail "a half-answering bus: the document did not open"
[ -s "$work/helper-output" ] && fail "tiltrun-open said: $(cat "$work/helper-output")"

# What each case is: the table must hold opening and non-opening cases.
expect_opened() {
    printf '[portrait]\nexec=%s\n' "$1" >"$work/table.ini"
    "$check" "$work/table.ini" >"$work/check-output" || fail "expected to open: $1"
    grep -qF "$2" "$work/check-output" || fail "$1: tiltrun-check said: $(cat "$work/check-output")"
}
expect_opened "$work/docs/my note.txt" "Opens: file://$work/docs/my%20note.txt with Tiltrun Recorder"
expect_opened "https://tiltrun.invalid/page?q=1" "Opens: https://tiltrun.invalid/page?q=1 with"
expect_opened "$work/docs/a folder" "Opens: file://$work/docs/a%20folder with"
expect_opened "tiltrun-recorder|x" "Opens: the program \"$work/bin/tiltrun-recorder\""

printf '[landscape]\nexec=x\n' >"$work/table.ini"
"$check" "$work/table.ini" >"$work/check-output" && fail "a missing section opens something"
expect_check_line "missing section" "Command: none: there is no section [portrait]"
printf '[portrait]\nExec=x\n' >"$work/table.ini"
"$check" "$work/table.ini" >"$work/check-output" && fail "a missing key opens something"
expect_check_line "missing key" "Command: none: section [portrait] has no key exec"
"$check" "$work/nothing-here.ini" >"$work/check-output" && fail "a missing file opens something"
[ -e "$work/nothing-here.ini" ] && fail "tiltrun-check wrote the settings file"
expect_check_line "missing file" \
    "  missing: tiltrun would write the default settings there, an empty command for each orientation"

# A document whose type has no application: the type, and the command that
# sets one.
printf '[portrait]\nexec=%s\n' "$work/docs/data.unknown-type" >"$work/table.ini"
status=0
"$check" "$work/table.ini" >"$work/check-output" || status=$?
[ "$status" = 1 ] || fail "a document without an application: exit status $status"
expect_check_line "no application" "Next: set the application that opens application/octet-stream: \
xdg-mime default APP.desktop application/octet-stream"

finish
