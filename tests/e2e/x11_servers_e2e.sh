#!/usr/bin/env bash
# tiltrun and tiltrun-check on the X servers people run: Xvfb, Xephyr,
# Xwayland under sway and under weston, Xorg with the dummy driver, and
# TigerVNC's Xvnc with and without RandR, each on a display of its own and
# wanting the cookie of its authority file. Then DISPLAY read as xdpyinfo
# reads it, a 17th monitor chosen by a long name, a server that needs no
# cookie reached by a normal user, and a 1 GB authority file.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XAUTHORITY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# Every server wants the one cookie; the user's authority file holds it for
# each display started, and no-cookies holds none.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$work/server-auth" add :0 . "$cookie" 2>/dev/null
user_auth=$work/user-auth
no_cookies=$work/no-cookies
: >"$no_cookies"

# Starts an X server on a free display, its number in the file named, and
# adds that display to the user's authority file. A server that lets a
# client in without the cookie fails the test: it would prove nothing. It
# is asked at HOST:N, this machine's socket unless HOST is set, and reads
# the cookie from AUTH, when set, else from server-auth.
start_x() { # file, command and arguments
    local file=$1
    shift
    : >"$file"
    "$@" -displayfd 3 -auth "${AUTH:-$work/server-auth}" -noreset 3>"$file" >"$file.log" 2>&1 &
    more_server_pids+=("$!")
    wait_until 10 -s "$file" || { echo "FAIL: $1 did not start: $(tail -5 "$file.log")" >&2; exit 1; }
    xauth -q -f "$user_auth" add ":$(cat "$file")" . "$cookie" 2>/dev/null
    if DISPLAY="${HOST:-}:$(cat "$file")" XAUTHORITY=$no_cookies timeout 5 xdpyinfo >/dev/null 2>&1; then
        echo "FAIL: $1 lets clients in without the cookie" >&2
        exit 1
    fi
}

both="[landscape]\nexec=tiltrun-recorder|landscape\n[portrait]\nexec=tiltrun-recorder|portrait\n"

# The normal user some cases run as: nobody when the test runs as root.
if [ "$(id -u)" = 0 ] && id -u nobody >/dev/null 2>&1; then
    user=nobody
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chmod 711 "$work"
else
    user=$(id -un)
    as_user=()
fi

# tiltrun on the display given opens the orientation expected, and
# tiltrun-check says the screen line given; settings before the commands
# may name a screen.
expect_screen() { # name, DISPLAY, orientation, tiltrun-check's screen line, settings
    printf '%b' "${5:-}$both" >"$work/screen.ini"
    DISPLAY=$2 XAUTHORITY=$user_auth run_quietly "$work/screen.ini"
    expect_launch "$1" "$3"
    DISPLAY=$2 XAUTHORITY=$user_auth "$check" "$work/screen.ini" >"$work/check-output" || true
    grep -qxF -- "$4" "$work/check-output" ||
        fail "$1: tiltrun-check said: $(sed -n '/^Screen/,/^Orientation/p' "$work/check-output")"
}

# The servers, started side by side where they do not need each other.
start_x "$work/xvfb" Xvfb -screen 0 2080x1280x24 -nolisten tcp
start_x "$work/table" Xvfb -screen 0 2080x1280x24 -listen tcp
HOST=localhost start_x "$work/tcp-only" Xvfb -screen 0 2080x1280x24 -listen tcp -nolisten unix -nolisten local
start_x "$work/vnc" Xvnc -geometry 2080x1280 -depth 24 -rfbport -1 \
    -rfbunixpath "$work/rfb.sock" -SecurityTypes None -nolisten tcp
start_x "$work/vnc-without-randr" Xvnc -geometry 800x1280 -depth 24 -rfbport -1 \
    -rfbunixpath "$work/rfb-without-randr.sock" -SecurityTypes None -extension RANDR -nolisten tcp
DISPLAY=":$(cat "$work/table")" XAUTHORITY=$user_auth \
    start_x "$work/xephyr" Xephyr -screen 800x1280 -screen 1280x800 -nolisten tcp
weston --backend=headless-backend.so --width=800 --height=1280 --socket=x11-e2e --idle-time=0 \
    >"$work/weston.log" 2>&1 &
more_server_pids+=("$!")
wait_until 10 -S "$XDG_RUNTIME_DIR/x11-e2e" || { echo "FAIL: weston did not start" >&2; exit 1; }
WAYLAND_DISPLAY=x11-e2e start_x "$work/xwayland" Xwayland -nolisten tcp

# sway refuses root, and only its own user may connect Xwayland to it.
saved_runtime=$XDG_RUNTIME_DIR
start_sway 1 "$(printf '%s\n' "xwayland disable" "output HEADLESS-1 resolution 1280x800 transform 90")"
install -m 600 -o "$user" "$work/server-auth" "$work/server-auth-$user"
AUTH=$work/server-auth-$user start_x "$work/xwayland-sway" "${as_user[@]}" Xwayland -nolisten tcp
export XDG_RUNTIME_DIR=$saved_runtime
unset WAYLAND_DISPLAY
expect_screen "Xwayland under sway, its output turned" ":$(cat "$work/xwayland-sway")" portrait \
    "Screen: 800x1280, X11 monitor XWAYLAND0, the only screen"

expect_screen "Xvnc" ":$(cat "$work/vnc")" landscape "Screen: 2080x1280, X11 monitor VNC-0, the only screen"
expect_screen "Xvnc without RandR" ":$(cat "$work/vnc-without-randr")" portrait \
    "Screen: 800x1280, the X11 screen, the only screen"
expect_screen "Xephyr's first screen" ":$(cat "$work/xephyr")" portrait \
    "Screen: 800x1280, X11 monitor default, the only screen"
expect_screen "Xephyr's second screen" ":$(cat "$work/xephyr").1" landscape \
    "Screen: 1280x800, X11 monitor default, the only screen"
printf '%b' "$both" >"$work/both.ini"
DISPLAY=":$(cat "$work/xephyr").2" XAUTHORITY=$user_auth "$check" "$work/both.ini" >"$work/check-output" || true
grep -qxE "Screen: 0x0, no display answered: tried DISPLAY=:$(cat "$work/xephyr")\.2, waited [0-9]+ ms" \
    "$work/check-output" || fail "Xephyr's third screen: tiltrun-check said: $(grep Screen "$work/check-output")"
expect_screen "Xwayland under weston" ":$(cat "$work/xwayland")" portrait \
    "Screen: 800x1280, X11 monitor XWAYLAND0, the only screen"

# Xorg needs root, and a virtual terminal to share. Its dummy driver gives
# two outputs: a tall one, primary as Xorg starts, and a wide one made
# primary after.
if [ "$(id -u)" = 0 ] && [ -c /dev/tty0 ]; then
    cat >"$work/xorg.conf" <<'CONFIG'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2720 1280
    EndSubSection
EndSection
CONFIG
    start_x "$work/xorg" Xorg -config "$work/xorg.conf" -logfile "$work/xorg.log" -novtswitch \
        -sharevts -nolisten tcp
    xorg_display=":$(cat "$work/xorg")"
    DISPLAY=$xorg_display XAUTHORITY=$user_auth sh -c '
        xrandr --newmode 800x1280 85.25 800 848 880 960 1280 1283 1293 1300 &&
        xrandr --addmode DUMMY0 800x1280 && xrandr --output DUMMY0 --mode 800x1280 &&
        xrandr --addmode DUMMY1 1920x1080 &&
        xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0' ||
        fail "Xorg: xrandr could not set the outputs up"
    expect_screen "Xorg, the tall output primary" "$xorg_display" portrait \
        "Screen: 800x1280, X11 monitor DUMMY0, the primary monitor"
    DISPLAY=$xorg_display XAUTHORITY=$user_auth xrandr --output DUMMY1 --primary
    expect_screen "Xorg, the wide output primary" "$xorg_display" landscape \
        "Screen: 1920x1080, X11 monitor DUMMY1, the primary monitor"
else
    echo "SKIPPED: Xorg with the dummy driver needs root and /dev/tty0" >&2
fi

# Seventeen monitors, wide ones and then a tall one with a name of 80
# bytes: the tall one can be chosen by its name, and tiltrun-check lists
# every other.
xvfb_display=":$(cat "$work/xvfb")"
long_name="DP-17-$(printf 'x%.0s' $(seq 74))"
for i in $(seq 16); do
    DISPLAY=$xvfb_display XAUTHORITY=$user_auth \
        xrandr --setmonitor "DP-$i" 120/30x80/20+$((i * 120))+0 none
done
DISPLAY=$xvfb_display XAUTHORITY=$user_auth xrandr --setmonitor "$long_name" 800/200x1280/300+0+0 none
expect_screen "the 17th monitor named" "$xvfb_display" portrait \
    "Screen: 800x1280, X11 monitor $long_name, named by [screen] output" "[screen]\noutput=$long_name\n"
others=$(grep -c '^  also connected: ' "$work/check-output" || true)
[ "$others" = 17 ] || fail "17 monitors and the screen: tiltrun-check lists $others others"

# DISPLAY as xdpyinfo reads it: each string reaches the display, or not,
# for both alike. A server with a TCP port beside its socket, and one with
# no local socket at all, which ":N" reaches over TCP as libxcb does.
table=$(cat "$work/table")
tcp_only=$(cat "$work/tcp-only")
ipv6_rows=("inet/::1:$table reached" "[::1]:$table reached" "::1:$table reached")
if ! python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
    echo "SKIPPED: DISPLAY at ::1, as this machine has no IPv6 loopback" >&2
    ipv6_rows=()
fi
# Another display of the same number, with a socket here (another test's,
# in another mount namespace), would answer those.
tcp_only_rows=(":$tcp_only reached" "unix/:$tcp_only refused")
if [ -e "/tmp/.X11-unix/X$tcp_only" ] || grep -q "@/tmp/.X11-unix/X$tcp_only\$" /proc/net/unix; then
    echo "SKIPPED: DISPLAY=:$tcp_only over TCP, as a socket of that number is here" >&2
    tcp_only_rows=()
fi
for entry in ":$table reached" ":0$table reached" ":+$table reached" "unix/:$table reached" \
    "unix:$table reached" "localhost:$table reached" "127.0.0.1:$table reached" \
    "tcp/localhost:$table reached" "inet6/localhost:$table reached" "${ipv6_rows[@]}" \
    ":$table.0 reached" ":$table.00 reached" \
    ":$table.1 refused" ":$table. refused" "inet/:$table refused" "host/unix:$table refused" \
    "localhost::$table refused" "[localhost]:$table refused" "foo/:$table refused" \
    "/tmp/.X11-unix/X$table refused" "localhost:$tcp_only reached" "${tcp_only_rows[@]}"; do
    display=${entry% *}
    expected=${entry##* }
    xdpyinfo_says=refused
    DISPLAY=$display XAUTHORITY=$user_auth timeout 5 xdpyinfo >/dev/null 2>&1 && xdpyinfo_says=reached
    tiltrun_says=refused
    DISPLAY=$display XAUTHORITY=$user_auth timeout 5 "$check" "$work/both.ini" >"$work/check-output" || true
    grep -qxF "Orientation: landscape (wider than tall)" "$work/check-output" && tiltrun_says=reached
    [ "$xdpyinfo_says" = "$expected" ] && [ "$tiltrun_says" = "$expected" ] ||
        fail "DISPLAY=$display: expected $expected; xdpyinfo $xdpyinfo_says, tiltrun-check $tiltrun_says"
done

# Without the cookie the server refuses; with an access rule for a user it
# lets that user in without one. The normal user reaches it, root does not.
table_display=":$table"
DISPLAY=$table_display XAUTHORITY=$no_cookies "$check" "$work/both.ini" >"$work/check-output" || true
grep -qxE "Screen: 0x0, no display answered: tried DISPLAY=$table_display, waited [0-9]+ ms" \
    "$work/check-output" ||
    fail "no cookie: tiltrun-check said: $(grep Screen "$work/check-output")"
chmod 644 "$work/both.ini"
DISPLAY=$table_display XAUTHORITY=$user_auth xhost "+si:localuser:$user" >/dev/null
DISPLAY=$table_display XAUTHORITY=$no_cookies timeout 5 "${as_user[@]}" "$check" "$work/both.ini" \
    >"$work/check-output" 2>&1 || true
grep -qxF "Screen: 2080x1280, X11 monitor screen, the only screen" "$work/check-output" ||
    fail "$user, let in without a cookie: tiltrun-check said: $(grep Screen "$work/check-output")"
if [ ${#as_user[@]} -gt 0 ]; then
    DISPLAY=$table_display XAUTHORITY=$no_cookies "$check" "$work/both.ini" >"$work/check-output" || true
    grep -qxF "Orientation: portrait (not wider than tall)" "$work/check-output" ||
        fail "root, without a cookie, was let in: $(grep Screen "$work/check-output")"
fi
DISPLAY=$table_display XAUTHORITY=$user_auth xhost "-si:localuser:$user" >/dev/null
# An authority file the user may not read holds no cookie for it: refused,
# quietly, as with none.
if [ ${#as_user[@]} -gt 0 ]; then
    status=0
    DISPLAY=$table_display XAUTHORITY=$user_auth timeout 5 "${as_user[@]}" "$check" "$work/both.ini" \
        >"$work/check-output" 2>"$work/check-errors" || status=$?
    [ "$status" = 0 ] || fail "nobody, root's authority file: exit code $status"
    [ -s "$work/check-errors" ] && fail "nobody, root's authority file: printed $(cat "$work/check-errors")"
    grep -qE "^Screen: 0x0, no display answered" "$work/check-output" ||
        fail "nobody, root's authority file: tiltrun-check said: $(grep Screen "$work/check-output")"
fi

# A 1 GB sparse authority file: with the cookie first, the screen is read
# at once; with it after a gigabyte of empty records, the run ends within
# the query's deadline all the same, silent, having read the screen or not.
xauth -q -f "$work/one-cookie" add "$table_display" . "$cookie" 2>/dev/null
cp "$work/one-cookie" "$work/cookie-first"
truncate -s 1G "$work/cookie-first"
truncate -s $((1024 * 1024 * 1024 - 4)) "$work/cookie-last" # whole empty records of 10 bytes
cat "$work/one-cookie" >>"$work/cookie-last"
for case in "cookie-first landscape" "cookie-last either"; do
    authority=${case% *}
    expected=${case#* }
    rm -f "$work/record"
    status=0
    started=$(date +%s%N)
    DISPLAY=$table_display XAUTHORITY=$work/$authority RECORD=$work/record timeout 10 "$tiltrun" \
        "$work/both.ini" >"$work/output" 2>&1 || status=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))
    [ "$status" = 0 ] || fail "$authority: exit code $status"
    [ "$elapsed" -lt 3000 ] || fail "$authority: took $elapsed ms"
    [ -s "$work/output" ] && fail "$authority: printed $(head -c 300 "$work/output")"
    if [ "$expected" = either ]; then
        wait_for_record || fail "$authority: nothing was launched"
        echo "a 1 GB authority file, the cookie last: $(tr '\0\n' '  ' <"$work/record")after $elapsed ms"
    else
        expect_launch "$authority" "$expected"
    fi
done

finish
