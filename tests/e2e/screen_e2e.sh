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

# Starts an Xvfb of the given size with further arguments of its own; its
# display number goes to the file named first.
start_own_xvfb() { # file, size, arguments
    local file=$1 size=$2
    shift 2
    Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset "$@" 3>"$file" 2>/dev/null &
    server_pids+=("$!")
    wait_until 5 -s "$file" || { echo "FAIL: Xvfb $* did not start" >&2; exit 1; }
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
# Xvfb that wants the cookie of its authority file.
touch "$work/server-auth" "$work/server-auth-tcp" "$work/user-auth"
xauth -q -f "$work/server-auth" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
start_own_xvfb "$work/refusing" 640x480 -auth "$work/server-auth" -nolisten tcp
: >"$work/no-cookies"

cases=(
    "wayland backlog full|portrait|WAYLAND_DISPLAY=full"
    "x11 unix backlog full|portrait|DISPLAY=:$(cat "$work/full-x11-unix")"
    "x11 tcp backlog full|portrait|DISPLAY=127.0.0.1:$(cat "$work/full-x11-tcp")"
    "flooding compositor|portrait|WAYLAND_DISPLAY=flood|PIN=$(cat "$work/flood")"
    "dripping x server|portrait|DISPLAY=127.0.0.1:$(cat "$work/drip")"
    "refused x connection|portrait|DISPLAY=:$(cat "$work/refusing")|XAUTHORITY=$work/no-cookies"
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

# The cookie the user's authority file holds for the display opens it, over
# the Unix socket and over TCP.
xauth -q -f "$work/user-auth" add ":$(cat "$work/refusing")" . \
    "$(xauth -q -f "$work/server-auth" list | awk '{ print $3 }')"
XAUTHORITY="$work/user-auth" DISPLAY=":$(cat "$work/refusing")" run_tiltrun "$both"
expect_launch "authorized over the Unix socket" landscape
xauth -q -f "$work/server-auth-tcp" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
start_own_xvfb "$work/tcp" 640x480 -auth "$work/server-auth-tcp" -listen tcp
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

finish
