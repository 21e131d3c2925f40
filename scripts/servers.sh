# Display servers of a script's own, shared by the end-to-end tests, the demo
# and the bench: each starts on a private display or socket, is waited for
# with a bound, and ends with stop_servers. Source it after setting
# servers_dir to a private directory the servers may use.

xvfb_pid=
weston_pid=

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

# Ends a server started here, if it runs.
stop_server() { # variable holding its pid
    local pid=${!1}
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
        printf -v "$1" ''
    fi
    return 0
}

# Starts an Xvfb with one screen of the size given (640x480) on a free
# display, with any further Xvfb arguments, and points DISPLAY at it.
start_xvfb() { # size, Xvfb arguments
    stop_server xvfb_pid
    : >"$servers_dir/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -noreset -nolisten tcp "${@:2}" \
        3>"$servers_dir/display" 2>/dev/null &
    xvfb_pid=$!
    if ! wait_until 5 -s "$servers_dir/display"; then
        echo "FAIL: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(cat "$servers_dir/display")"
}

# Starts weston headless on the socket named, in a runtime directory of its
# own, with the weston.ini text given, and points WAYLAND_DISPLAY at it.
start_weston() { # socket name, weston.ini text
    stop_server weston_pid
    export XDG_RUNTIME_DIR="$servers_dir/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    printf '%s' "${2:-}" >"$servers_dir/weston.ini"
    weston --backend=headless-backend.so --config="$servers_dir/weston.ini" --socket="$1" \
        >"$servers_dir/weston.log" 2>&1 &
    weston_pid=$!
    if ! wait_until 5 -e "$XDG_RUNTIME_DIR/$1"; then
        echo "FAIL: weston did not start: $(cat "$servers_dir/weston.log")" >&2
        exit 1
    fi
    export WAYLAND_DISPLAY="$1"
}

stop_servers() {
    stop_server xvfb_pid
    stop_server weston_pid
}
