# Shared by the end-to-end scripts: a private work directory, display servers
# of their own (scripts/servers.sh), a recording program, and checks on what
# tiltrun did. Source it with the path of the built tiltrun as $1.

tiltrun=$(realpath "$1")
work=$(mktemp -d /tmp/tiltrun-e2e-XXXXXX)
# The user's and the system's settings directories are the test's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/xdg"
mkdir -p "$HOME"
servers_dir=$work
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/servers.sh"
failures=0

cleanup() {
    stop_servers
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The recorder writes its arguments, NUL-separated, and whether it leads a
# session of its own, once the file named by RELEASE (if any) exists; and
# beside them its blocked and ignored signals.
mkdir -p "$work/bin"
cat >"$work/bin/tiltrun-recorder" <<'RECORDER'
#!/usr/bin/env bash
# Read by builtins, first: bash blocks signals while it forks and waits.
signals=
while read -r line; do
    case $line in SigBlk:* | SigIgn:*) signals+="$line"$'\n' ;; esac
done </proc/$$/status
printf '%s' "$signals" >"$RECORD.signals"
printf '%s' "${DBUS_SESSION_BUS_ADDRESS-unset}" >"$RECORD.bus"
if [ -n "${RELEASE:-}" ]; then
    for _ in $(seq 100); do [ -e "$RELEASE" ] && break; sleep 0.05; done
fi
read -r -a stat </proc/$$/stat
{ [ "${stat[5]}" = "$$" ] && echo own-session || echo shared-session; printf '%s\0' "$@"; } >"$RECORD.part"
mv "$RECORD.part" "$RECORD"
RECORDER
chmod +x "$work/bin/tiltrun-recorder"
printf '#!/bin/sh\n' >"$work/not-executable"
export PATH="$work/bin:$PATH"
recorder="$work/bin/tiltrun-recorder"

# Runs tiltrun with the arguments given; checks exit code 0 and silence.
run_quietly() {
    rm -f "$work/record" "$work/record.signals"
    local status=0
    RECORD="$work/record" timeout 5 "$tiltrun" "$@" >"$work/output" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "exit code $status for: $*"
    [ -s "$work/output" ] && fail "output for: $*: $(cat "$work/output")"
    return 0
}

# Runs tiltrun on the settings text given, in $work/settings.ini unless
# further arguments name another file.
run_tiltrun() {
    printf '%b' "$1" >"$work/settings.ini"
    shift
    run_quietly "${@:-$work/settings.ini}"
}

# Waits for the recorder's report; true when one came.
wait_for_record() {
    wait_until 5 -e "$work/record"
}

# Expects the recorder, leading a session of its own, to report the given
# arguments.
expect_launch() {
    local name=$1
    shift
    if ! wait_for_record; then
        fail "$name: nothing was launched"
    elif ! cmp -s "$work/record" <({ echo own-session; printf '%s\0' "$@"; }); then
        fail "$name: recorded $(tr '\0' '|' <"$work/record")"
    fi
}

# Expects the recorder to have had no signal blocked or ignored (SIGTERM
# and SIGPIPE among them), whatever tiltrun's parent, or the C library's
# own spawning, did with them; but SIGQUIT, which bash always ignores.
expect_clean_slate() {
    local blocked ignored
    blocked=$(sed -n 's/^SigBlk:\s*//p' "$work/record.signals")
    ignored=$(sed -n 's/^SigIgn:\s*//p' "$work/record.signals")
    if [ -z "$blocked" ] || [ -z "$ignored" ]; then
        fail "$1: no signal state recorded"
    elif ((0x$blocked != 0)); then
        fail "$1: signals blocked (SigBlk $blocked)"
    elif ((0x$ignored & ~(1 << (3 - 1)))); then
        fail "$1: signals ignored (SigIgn $ignored)"
    fi
    return 0
}

# Runs its arguments as a command with SIGTERM blocked and SIGPIPE ignored.
cat >"$work/with-signals-held" <<'WRAPPER'
#!/usr/bin/env python3
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
signal.signal(signal.SIGPIPE, signal.SIG_IGN)
os.execv(sys.argv[1], sys.argv[1:])
WRAPPER
chmod +x "$work/with-signals-held"

expect_nothing() {
    sleep 0.3
    [ -e "$work/record" ] && fail "$1: launched $(tr '\0' '|' <"$work/record")"
    return 0
}

# Expects the file to hold exactly the bytes given.
expect_bytes() {
    cmp -s "$1" <(printf '%s' "$2") || fail "$1 holds: $(od -c "$1" | head -5)"
}

peak_kib() { # command... → its peak resident memory in KiB
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

# Starts a server that takes connections and never answers: on the Unix
# socket path given, or with x11 on the TCP port of a free X display of the
# loopback address. Once it listens, the display number (empty for a Unix
# socket) is in the file given.
start_silent_server() { # file, unix PATH | x11
    local file=$1
    shift
    rm -f "$file"
    python3 -c 'import socket, sys, time
if sys.argv[1] == "unix":
    server = socket.socket(socket.AF_UNIX)
    server.bind(sys.argv[2])
    display = ""
else:
    server = socket.socket()
    for display in range(50, 100):
        try:
            server.bind(("127.0.0.1", 6000 + display))
            break
        except OSError:
            pass
server.listen(8)
print(display, flush=True)
time.sleep(60)' "$@" >"$file" &
    more_server_pids+=("$!")
    wait_until 5 -s "$file" || { echo "FAIL: the silent server $* did not start" >&2; exit 1; }
}

# The GVfs GIO module, which asks the bus as soon as a file is named, from
# Debian's packages, unpacked in $work/gvfs and not installed: its directory
# in gvfs_module, that of the libraries it needs in gvfs_libraries.
fetch_gvfs() {
    local gvfs="$work/gvfs" packages=(gvfs gvfs-libs gvfs-common) package
    mkdir -p "$gvfs"
    if ! (cd "$gvfs" && apt-get download "${packages[@]}") >"$gvfs/apt.log" 2>&1; then
        apt-get update -qq >>"$gvfs/apt.log" 2>&1 || true
        (cd "$gvfs" && apt-get download "${packages[@]}") >>"$gvfs/apt.log" 2>&1 ||
            { echo "FAIL: GVfs could not be downloaded: $(cat "$gvfs/apt.log")" >&2; exit 1; }
    fi
    for package in "$gvfs"/*.deb; do
        dpkg -x "$package" "$gvfs/root"
    done
    gvfs_module=$(dirname "$(find "$gvfs/root" -name libgvfsdbus.so)")
    [ -f "$gvfs_module/libgvfsdbus.so" ] || { echo "FAIL: no GVfs module in $gvfs" >&2; exit 1; }
    gvfs_libraries=$(dirname "$(find "$gvfs/root" -name libgvfscommon.so)")
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures end-to-end checks failed" >&2
        exit 1
    fi
    echo "all end-to-end checks passed"
}
