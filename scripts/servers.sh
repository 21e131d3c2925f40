# Display servers of a script's own, shared by the end-to-end tests, the demo
# and the bench: each starts on a private display or socket, is waited for
# with a bound, and ends with stop_servers. Source it after setting
# servers_dir to a private directory the servers may use.

xvfb_pid=
weston_pid=
more_server_pids=() # servers that run beside those two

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

# Starts one more Xvfb, beside the one start_xvfb keeps, with the Xvfb
# arguments given; its display number goes to the file named.
start_more_xvfb() { # file, size, Xvfb arguments
    local file=$1 size=$2
    shift 2
    Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset "$@" 3>"$file" 2>/dev/null &
    more_server_pids+=("$!")
    if ! wait_until 5 -s "$file"; then
        echo "FAIL: Xvfb $* did not start" >&2
        exit 1
    fi
}

# Starts sway headless with the number of outputs and the configuration
# text given, on a runtime directory of its own, and points XDG_RUNTIME_DIR
# and WAYLAND_DISPLAY at it. sway will not run as root: there it runs as
# nobody, which must be able to reach servers_dir.
start_sway() { # outputs, configuration text
    local runtime="$servers_dir/sway-runtime" user=()
    mkdir -m 700 "$runtime"
    printf '%s\n' "$2" >"$servers_dir/sway.config"
    chmod 644 "$servers_dir/sway.config"
    if [ "$(id -u)" = 0 ]; then
        chown nobody: "$runtime"
        user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$1" \
        WLR_LIBINPUT_NO_DEVICES=1 "${user[@]}" sway -c "$servers_dir/sway.config" \
        >"$servers_dir/sway.log" 2>&1 &
    more_server_pids+=("$!")
    if ! wait_until 5 -S "$runtime/wayland-1"; then
        echo "FAIL: sway did not start: $(cat "$servers_dir/sway.log")" >&2
        exit 1
    fi
    export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-1
}

# Starts a private session bus listening on the socket path given, and
# points DBUS_SESSION_BUS_ADDRESS at it.
start_session_bus() { # socket path
    dbus-daemon --session --address="unix:path=$1" --nofork --nopidfile >"$1.log" 2>&1 &
    more_server_pids+=("$!")
    if ! wait_until 5 -S "$1"; then
        echo "FAIL: the session bus did not start: $(cat "$1.log")" >&2
        exit 1
    fi
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$1"
}

stop_servers() {
    stop_server xvfb_pid
    stop_server weston_pid
    local pid
    for pid in "${more_server_pids[@]}"; do
        kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
    done
    more_server_pids=()
}
