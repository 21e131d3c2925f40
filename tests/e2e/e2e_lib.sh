# Shared by the end-to-end scripts: a private work directory, Xvfb servers of
# their own, a recording program, and checks on what tiltrun did. Source it
# with the path of the built tiltrun as $1.

tiltrun=$(realpath "$1")
work=$(mktemp -d /tmp/tiltrun-e2e-XXXXXX)
# The user's and the system's settings directories are the test's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/xdg"
mkdir -p "$HOME"
xvfb_pid=
failures=0

cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Waits until the test `[ ARGUMENTS ]` holds, looking every 50 ms for at
# most the seconds given; false when it never does.
wait_until() { # seconds, test arguments
    local tries=$(($1 * 20)) _
    shift
    for _ in $(seq "$tries"); do
        [ "$@" ] && return 0
        sleep 0.05
    done
    return 1
}

# Starts an Xvfb of the given size on a free display and points DISPLAY at it.
start_xvfb() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    if ! wait_until 5 -s "$work/display"; then
        echo "FAIL: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(cat "$work/display")"
}

# The recorder writes its arguments, NUL-separated, and whether it leads a
# session of its own, once the file named by RELEASE (if any) exists.
mkdir -p "$work/bin"
cat >"$work/bin/tiltrun-recorder" <<'RECORDER'
#!/usr/bin/env bash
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
    rm -f "$work/record"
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

expect_nothing() {
    sleep 0.3
    [ -e "$work/record" ] && fail "$1: launched $(tr '\0' '|' <"$work/record")"
    return 0
}

# Expects the file to hold exactly the bytes given.
expect_bytes() {
    cmp -s "$1" <(printf '%s' "$2") || fail "$1 holds: $(od -c "$1" | head -5)"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures end-to-end checks failed" >&2
        exit 1
    fi
    echo "all end-to-end checks passed"
}
