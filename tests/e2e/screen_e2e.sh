#!/usr/bin/env bash
# The screen query end to end: bounded and silent whatever answers, with a
# table of misbehaving display servers (stand_in_server.py) run in parallel,
# and the X server's authorization found as the user's authority file holds
# it.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
stand_in="$(dirname "$(realpath "$0")")/stand_in_server.py"
server_pids=()
trap 'kill "${server_pids[@]}" 2>/dev/null || true; cleanup' EXIT
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# Starts a stand-in server with the arguments given; its display number (or
# "ready") goes to the file named first.
start_stand_in() { # file, arguments
    local file=$1
    shift
    python3 "$stand_in" "$@" >"$file" &
    server_pids+=("$!")
    wait_until 5 -s "$file" || { echo "FAIL: stand-in server $* did not start" >&2; exit 1; }
}

both="[landscape]\nexec=tiltrun-recorder|landscape\n[portrait]\nexec=tiltrun-recorder|portrait\n"
printf '%b' "$both" >"$work/both.ini"

# One case: tiltrun, in the environment given, must end within 3 s with exit
# 0 and nothing printed, and open the expected orientation's command. Its
# failures go to the case's file, for the parent to count. PIN=N among the
# assignments runs it on processor N alone.
bounded_case() { # name, expected, environment assignments
    local name=$1 expected=$2 directory="$work/cases/$1" assignments=() pin=()
    shift 2
    for assignment in "$@"; do
        case $assignment in
        PIN=*) pin=(taskset -c "${assignment#PIN=}") ;;
        *) assignments+=("$assignment") ;;
        esac
    done
    mkdir -p "$directory"
    local started status=0 elapsed
    started=$(date +%s%N)
    env "${assignments[@]}" RECORD="$directory/record" "${pin[@]}" timeout 10 "$tiltrun" "$work/both.ini" \
        >"$directory/output" 2>&1 || status=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))
    {
        [ "$status" = 0 ] || echo "$name: exit code $status"
        [ "$elapsed" -lt 3000 ] || echo "$name: took $elapsed ms"
        [ -s "$directory/output" ] && echo "$name: printed $(head -c 300 "$directory/output")"
        if ! wait_until 5 -e "$directory/record"; then
            echo "$name: nothing was launched"
        elif ! cmp -s "$directory/record" <({ echo own-session; printf '%s\0' "$expected"; }); then
            echo "$name: launched $(tr '\0' '|' <"$directory/record")"
        fi
    } >"$directory/failures"
}

start_stand_in "$work/full-wayland" full unix "$XDG_RUNTIME_DIR/full"
start_stand_in "$work/full-x11-unix" full x11-unix
start_stand_in "$work/full-x11-tcp" full x11-tcp
start_stand_in "$work/flood" flood unix "$XDG_RUNTIME_DIR/flood"
start_stand_in "$work/drip" drip x11-tcp
for mode in garbled overrun bloat nameless; do
    start_stand_in "$work/$mode" "$mode" x11-tcp
done
# Xvfb that wants the cookie of its authority file.
touch "$work/server-auth" "$work/server-auth-tcp" "$work/user-auth"
xauth -q -f "$work/server-auth" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
start_more_xvfb "$work/refusing" 640x480 -auth "$work/server-auth" -nolisten tcp
: >"$work/no-cookies"
mkfifo "$work/authority-fifo"

cases=(
    "wayland backlog full|portrait|WAYLAND_DISPLAY=full"
    "x11 unix backlog full|portrait|DISPLAY=:$(cat "$work/full-x11-unix")"
    "x11 tcp backlog full|portrait|DISPLAY=127.0.0.1:$(cat "$work/full-x11-tcp")"
    "flooding compositor|portrait|WAYLAND_DISPLAY=flood|PIN=$(cat "$work/flood")"
    "dripping x server|portrait|DISPLAY=127.0.0.1:$(cat "$work/drip")"
    "refused x connection|portrait|DISPLAY=:$(cat "$work/refusing")|XAUTHORITY=$work/no-cookies"
    "authority file a fifo|portrait|DISPLAY=:$(cat "$work/refusing")|XAUTHORITY=$work/authority-fifo"
    "authority file that waits for the kernel|portrait|DISPLAY=:$(cat "$work/refusing")|XAUTHORITY=/proc/kmsg"
    "setup listing more screens than it holds|portrait|DISPLAY=127.0.0.1:$(cat "$work/garbled")"
    "monitor list claiming more than it holds|landscape|DISPLAY=127.0.0.1:$(cat "$work/overrun")"
    "monitor list claiming 2 GiB|landscape|DISPLAY=127.0.0.1:$(cat "$work/bloat")"
)
case_pids=()
for entry in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$entry"
    bounded_case "${fields[@]}" &
    case_pids+=("$!")
done
for pid in "${case_pids[@]}"; do
    wait "$pid" || fail "a case script failed"
done
for entry in "${cases[@]}"; do
    failures_file="$work/cases/${entry%%|*}/failures"
    [ -s "$failures_file" ] && fail "$(cat "$failures_file")"
done

# tiltrun-check names the display that refused, and prints nothing else.
DISPLAY=":$(cat "$work/refusing")" XAUTHORITY="$work/no-cookies" "$check" "$work/both.ini" \
    >"$work/check-output" 2>"$work/check-errors" || true
grep -qE "^Screen: 0x0, no display answered: tried DISPLAY=:$(cat "$work/refusing"), waited [0-9]+ ms$" \
    "$work/check-output" || fail "refused: tiltrun-check said: $(grep Screen "$work/check-output")"
[ -s "$work/check-errors" ] && fail "refused: tiltrun-check printed $(cat "$work/check-errors")"

# What an X server claims beyond the bytes it sends is not read, nor kept.
peak=$(DISPLAY="127.0.0.1:$(cat "$work/bloat")" RECORD="$work/record" peak_kib "$tiltrun" "$work/both.ini")
[ "$peak" -le 65536 ] || fail "monitor list claiming 2 GiB: peak memory $peak KiB"
DISPLAY="127.0.0.1:$(cat "$work/nameless")" "$check" "$work/both.ini" >"$work/check-output" || true
grep -qxF "  also connected: a screen without a name, 800x1280" "$work/check-output" ||
    fail "names claiming bytes: tiltrun-check said: $(grep -a -A1 Screen "$work/check-output" | tr -d '\0')"

# A host name whose name server never answers: the lookup ends with the
# query. The name server is a stand-in, named by the resolv.conf of a mount
# namespace of the case's own.
if unshare -m true 2>/dev/null; then
    start_stand_in "$work/dns" dns
    echo "nameserver $(cat "$work/dns")" >"$work/resolv.conf"
    rm -f "$work/record"
    status=0
    started=$(date +%s%N)
    DISPLAY=tiltrun-display.test:0 RECORD="$work/record" timeout 10 unshare -m sh -c \
        'mount --bind "$1" /etc/resolv.conf && exec "$2" "$3"' sh "$work/resolv.conf" \
        "$tiltrun" "$work/both.ini" >"$work/output" 2>&1 || status=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))
    [ "$status" = 0 ] || fail "silent name server: exit code $status"
    [ "$elapsed" -lt 3000 ] || fail "silent name server: took $elapsed ms"
    [ -s "$work/output" ] && fail "silent name server: printed $(head -c 300 "$work/output")"
    expect_launch "silent name server" portrait
else
    echo "SKIPPED: no mount namespace here, so no name server of the test's own" >&2
fi

# The cookie the user's authority file holds for the display opens it, over
# the Unix socket and over TCP.
xauth -q -f "$work/user-auth" add ":$(cat "$work/refusing")" . \
    "$(xauth -q -f "$work/server-auth" list | awk '{ print $3 }')"
XAUTHORITY="$work/user-auth" DISPLAY=":$(cat "$work/refusing")" run_tiltrun "$both"
expect_launch "authorized over the Unix socket" landscape
xauth -q -f "$work/server-auth-tcp" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
start_more_xvfb "$work/tcp" 640x480 -auth "$work/server-auth-tcp" -listen tcp
xauth -q -f "$work/user-auth" add ":$(cat "$work/tcp")" . \
    "$(xauth -q -f "$work/server-auth-tcp" list | awk '{ print $3 }')"
XAUTHORITY="$work/user-auth" DISPLAY="localhost:$(cat "$work/tcp")" run_tiltrun "$both"
expect_launch "authorized over TCP" landscape

# WAYLAND_SOCKET naming a descriptor that is no socket leaves it to the
# launched program: here its standard output.
printf '[portrait]\nexec=sh|-c "echo still mine"\n' >"$work/stdout.ini"
status=0
WAYLAND_SOCKET=1 timeout 5 "$tiltrun" "$work/stdout.ini" >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" = 0 ] || fail "WAYLAND_SOCKET=1: exit code $status"
[ -s "$work/stderr" ] && fail "WAYLAND_SOCKET=1: printed $(cat "$work/stderr")"
wait_until 5 -s "$work/stdout" || fail "WAYLAND_SOCKET=1: the program lost its standard output"

# Which screen counts, on X11: monitors LEFT, wide, listed before eDP-1,
# tall (after the wide one Xvfb lists itself, "screen"). Without a primary
# the built-in panel counts; with one, the primary; a [screen] name wins over
# both, and an unknown one falls back to them.
expect_screen() { # name, settings before the commands, expected, a line of tiltrun-check's
    printf '%b' "$2$both" >"$work/screen.ini"
    run_quietly "$work/screen.ini"
    expect_launch "$1" "$3"
    "$check" "$work/screen.ini" >"$work/check-output" || true
    grep -qxF -- "$4" "$work/check-output" ||
        fail "$1: tiltrun-check said: $(sed -n '/^Screen/,/^Orientation/p' "$work/check-output")"
}
start_more_xvfb "$work/monitors" 2720x1280 -nolisten tcp
export DISPLAY=":$(cat "$work/monitors")"
xrandr --setmonitor LEFT 1920/500x1080/300+0+0 none
xrandr --setmonitor eDP-1 800/200x1280/300+1920+0 none
left="[screen]\noutput=LEFT\n" panel="[screen]\noutput=eDP-1\n" unknown="[screen]\noutput=NOPE\n"
expect_screen "no primary" "" portrait "Screen: 800x1280, X11 monitor eDP-1, the built-in panel"
expect_screen "no primary, LEFT named" "$left" landscape \
    "Screen: 1920x1080, X11 monitor LEFT, named by [screen] output"
expect_screen "no primary, eDP-1 named" "$panel" portrait \
    "Screen: 800x1280, X11 monitor eDP-1, named by [screen] output"
expect_screen "no primary, an unknown name" "$unknown" portrait \
    "  no screen is named \"NOPE\" ([screen] output): the names are eDP-1, LEFT, screen"
xrandr --output screen --primary
expect_screen "primary" "" landscape "Screen: 2720x1280, X11 monitor screen, the primary monitor"
expect_screen "primary, LEFT named" "$left" landscape \
    "Screen: 1920x1080, X11 monitor LEFT, named by [screen] output"
expect_screen "primary, eDP-1 named" "$panel" portrait \
    "Screen: 800x1280, X11 monitor eDP-1, named by [screen] output"
expect_screen "primary, an unknown name" "$unknown" landscape \
    "Screen: 2720x1280, X11 monitor screen, the primary monitor"
unset DISPLAY

# On sway with two outputs, a wide one and a turned one: the first counts,
# unless the settings name the other. sway will not run as root, so it runs
# as nobody, on a runtime directory of its own.
chmod 711 "$work"
start_sway 2 "$(printf '%s\n' "xwayland disable" "output HEADLESS-1 resolution 640x480" \
    "output HEADLESS-2 resolution 640x480 transform 90")"
expect_screen "sway" "" landscape "Screen: 640x480, Wayland output HEADLESS-1, the first screen"
grep -qxF "  also connected: HEADLESS-2, 480x640" "$work/check-output" ||
    fail "sway: tiltrun-check said: $(sed -n '/^Screen/,/^Orientation/p' "$work/check-output")"
expect_screen "sway, HEADLESS-2 named" "[screen]\noutput=HEADLESS-2\n" portrait \
    "Screen: 480x640, Wayland output HEADLESS-2, named by [screen] output"

finish
