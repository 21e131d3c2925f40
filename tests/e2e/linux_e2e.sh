#!/usr/bin/env bash
# The built launcher end to end: on Xvfb servers of its own at each screen
# shape, it must start a recording program with the exact arguments, detached,
# and end with exit code 0 and no output on every path.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"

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

saved_display=$DISPLAY
unset DISPLAY
run_tiltrun "$both"
expect_launch "no display" portrait
export DISPLAY=$saved_display

# X over TCP, as ssh -X sets DISPLAY: the static program resolves localhost
# by itself. The server has no local socket to fall back on.
start_xvfb 640x360 -listen tcp -nolisten unix -nolisten local
export DISPLAY="localhost${DISPLAY}"
run_tiltrun "$both"
expect_launch "X over TCP" landscape "two words"
start_xvfb 600x600

run_tiltrun "[portrait]\nexec=tiltrun-recorder|-x \"a b\" c\\\\ d \$HOME *|;\n"
expect_launch "found in PATH, quoting kept, nothing expanded" -x "a b" "c d" '$HOME' '*|;'

run_tiltrun "[portrait]\nexec=tiltrun-recorder\n"
expect_launch "no parameters"

# Signals held by tiltrun's parent are not passed on: the program can be
# ended with a plain kill, and writing to a closed pipe ends it.
printf '[portrait]\nexec=tiltrun-recorder|slate\n' >"$work/settings.ini"
rm -f "$work/record" "$work/record.signals"
RECORD="$work/record" timeout 5 "$work/with-signals-held" "$tiltrun" "$work/settings.ini" ||
    fail "tiltrun failed with signals held"
expect_launch "signals held" slate
expect_clean_slate "signals held"

# The arguments name the settings file, joined by blanks.
mkdir -p "$work/a b"
printf '[portrait]\nexec=tiltrun-recorder|joined\n' >"$work/a b/c.ini"
run_tiltrun "" "$work/a" "b/c.ini"
expect_launch "arguments joined" joined

# Paths, names and values are bytes: a Latin-1 file name is the file read,
# and a Latin-1 value reaches the program unchanged.
mkdir -p "$work/latin-1"
latin1_settings="$work/latin-1/caf"$'\xe9'".ini"
printf '[portrait]\nexec=tiltrun-recorder|caf\xe9 \xff\n' >"$latin1_settings"
run_quietly "$latin1_settings"
expect_launch "Latin-1 name and value" $'caf\xe9' $'\xff'
[ "$(ls "$work/latin-1")" = "$(basename "$latin1_settings")" ] ||
    fail "Latin-1 directory holds: $(ls "$work/latin-1")"

# A lone surrogate in a UTF-16 file becomes U+FFFD, and the command launches.
{
    printf '\xff\xfe'
    printf '[portrait]\r\nexec=tiltrun-recorder|a' | iconv -f UTF-8 -t UTF-16LE
    printf '\x00\xd8'
    printf 'b\r\n' | iconv -f UTF-8 -t UTF-16LE
} >"$work/utf-16.ini"
run_quietly "$work/utf-16.ini"
expect_launch "UTF-16 with a lone surrogate" $'a\xef\xbf\xbdb'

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

# Only absolute PATH entries are searched: an empty one (PATH=/usr/bin:) or
# a relative one does not run what the working directory holds.
mkdir -p "$work/cwd/rel"
printf '#!/bin/sh\ntouch "%s/ran-$1"\n' "$work" >"$work/cwd/evil"
chmod +x "$work/cwd/evil"
cp "$work/cwd/evil" "$work/cwd/rel/evil"
printf '[portrait]\nexec=evil|x\n' >"$work/evil.ini"
for search_path in /usr/bin: :/usr/bin /usr/bin::/bin rel; do
    (cd "$work/cwd" && timeout 5 env PATH="$search_path" "$tiltrun" "$work/evil.ini") ||
        fail "PATH=$search_path: tiltrun failed"
done
sleep 0.3
[ -e "$work/ran-x" ] && fail "a relative PATH entry ran ./evil"

# Any bytes at all load without a crash. The bytes come from a seed that is
# printed, so that a failure can be run again: TILTRUN_SEED=N.
seed=${TILTRUN_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "random settings files from TILTRUN_SEED=$seed"
for case in 1 2 3 4 5; do
    python3 -c 'import random, sys
random.seed(int(sys.argv[1]))
sys.stdout.buffer.write(random.randbytes(20000))' "$seed$case" >"$work/random.ini"
    run_tiltrun "" "$work/random.ini"
done

finish
