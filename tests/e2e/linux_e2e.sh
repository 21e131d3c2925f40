#!/usr/bin/env bash
# The built launcher end to end: on Xvfb servers of its own at each screen
# shape, it must start a recording program with the exact arguments, detached,
# and end with exit code 0 and no output on every path.
set -euo pipefail

tiltrun=$(realpath "$1")
work=$(mktemp -d /tmp/tiltrun-e2e-XXXXXX)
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

# Starts an Xvfb of the given size on a free display and points DISPLAY at it.
start_xvfb() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.05
    done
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

# Runs tiltrun on the settings text given; checks exit code 0 and silence.
run_tiltrun() {
    local settings=$1
    shift
    printf '%b' "$settings" >"$work/settings.ini"
    rm -f "$work/record"
    local status=0
    RECORD="$work/record" timeout 5 "$tiltrun" "${@:-$work/settings.ini}" >"$work/output" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "exit code $status for settings: $settings"
    [ -s "$work/output" ] && fail "output for settings: $settings: $(cat "$work/output")"
    return 0
}

# Expects the recorder to report the given arguments.
expect_launch() {
    local name=$1
    shift
    for _ in $(seq 100); do
        [ -e "$work/record" ] && break
        sleep 0.05
    done
    if [ ! -e "$work/record" ]; then
        fail "$name: nothing was launched"
        return
    fi
    if ! cmp -s "$work/record" <({ echo own-session; printf '%s\0' "$@"; }); then
        fail "$name: recorded $(tr '\0' '|' <"$work/record")"
    fi
}

expect_nothing() {
    sleep 0.3
    [ -e "$work/record" ] && fail "$1: launched $(tr '\0' '|' <"$work/record")"
    return 0
}

both="[landscape]\nexec=$recorder|landscape 'two words'\n[portrait]\nexec=$recorder|portrait\n"

start_xvfb 640x480
run_tiltrun "$both"
expect_launch "640x480" landscape "two words"

start_xvfb 480x640
run_tiltrun "$both"
expect_launch "480x640" portrait

start_xvfb 600x600
run_tiltrun "$both"
expect_launch "600x600" portrait

(unset DISPLAY; run_tiltrun "$both"; expect_launch "no display" portrait)

run_tiltrun "[portrait]\nexec=tiltrun-recorder|-x \"a b\" c\\\\ d \$HOME *|;\n"
expect_launch "found in PATH, quoting kept, nothing expanded" -x "a b" "c d" '$HOME' '*|;'

run_tiltrun "[portrait]\nexec=tiltrun-recorder\n"
expect_launch "no parameters"

# The arguments name the settings file, joined by blanks.
mkdir -p "$work/a b"
printf '[portrait]\nexec=tiltrun-recorder|joined\n' >"$work/a b/c.ini"
run_tiltrun "" "$work/a" "b/c.ini"
expect_launch "arguments joined" joined

# The launcher ends before the program it started does.
printf '[portrait]\nexec=tiltrun-recorder|waited\n' >"$work/settings.ini"
rm -f "$work/record" "$work/release"
started=$(date +%s%N)
RECORD="$work/record" RELEASE="$work/release" timeout 5 "$tiltrun" "$work/settings.ini"
[ $((($(date +%s%N) - started) / 1000000)) -lt 2000 ] || fail "tiltrun waited for the program"
[ -e "$work/record" ] && fail "the program ran before it was released"
touch "$work/release"
expect_launch "detached" waited

for settings in \
    "" \
    "[landscape]\nexec=$recorder|wrong orientation\n" \
    "[portrait]\nexec=\n" \
    "[portrait]\nexec=|$recorder\n" \
    "[portrait]\nexec=  \n" \
    "[portrait]\nexec=$recorder|'unbalanced\n" \
    "[portrait]\nexec=no-such-program-anywhere|x\n" \
    "[portrait]\nexec=$work/not-executable\n" \
    "[portrait]\nexec=$work\n"; do
    run_tiltrun "$settings"
    expect_nothing "settings: $settings"
done

# Any bytes at all load without a crash.
for seed in 1 2 3 4 5; do
    head -c 20000 </dev/urandom >"$work/random.ini"
    run_tiltrun "" "$work/random.ini"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures end-to-end checks failed" >&2
    exit 1
fi
echo "all end-to-end checks passed"
