#!/usr/bin/env bash
# Where tiltrun looks for its settings without arguments on a Linux desktop:
# beside the executable, then the user's file named after the name it was
# started by, then the system's. What a first run creates, the options, and
# tiltrun-check telling the same path, what would stop a first run, and the
# near misses it finds.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
unset DISPLAY WAYLAND_DISPLAY
defaults=$'[landscape]\nexec=\n\n[portrait]\nexec=\n\n'
mkdir -p "$work/app"
cp "$tiltrun" "$work/app/tiltrun"
cp "$(realpath "$2")" "$work/app/tiltrun-check"
tiltrun="$work/app/tiltrun"
check="$work/app/tiltrun-check"
user_dir="$XDG_CONFIG_HOME/tiltrun"

# A file beside the executable wins over the user's.
mkdir -p "$user_dir"
printf '[portrait]\nexec=tiltrun-recorder|user\n' >"$user_dir/tiltrun.ini"
printf '[portrait]\nexec=tiltrun-recorder|beside\n' >"$work/app/tiltrun.ini"
run_quietly
expect_launch "beside wins" beside
rm "$work/app/tiltrun.ini"
run_quietly
expect_launch "the user's file" user

# The name a link starts it by selects the settings file, beside the
# executable and the user's, and a check linked as NAME-check tells NAME's:
# the portable tiltrun.ini is not reader's.
ln -s tiltrun "$work/app/reader"
ln -s tiltrun-check "$work/app/reader-check"
printf '[portrait]\nexec=tiltrun-recorder|reader\n' >"$user_dir/reader.ini"
printf '[portrait]\nexec=tiltrun-recorder|portable\n' >"$work/app/tiltrun.ini"
tiltrun="$work/app/reader"
run_quietly
expect_launch "a link's name" reader
"$work/app/reader-check" >"$work/check-output" || fail "reader-check: reader's file opens nothing"
grep -qxF "Settings file: \"$user_dir/reader.ini\"" "$work/check-output" ||
    fail "reader-check did not tell reader's file: $(cat "$work/check-output")"
printf '[portrait]\nexec=tiltrun-recorder|reader beside\n' >"$work/app/reader.ini"
run_quietly
expect_launch "a link's name, beside" reader beside
rm "$work/app/reader.ini" "$work/app/tiltrun.ini"
tiltrun="$work/app/tiltrun"

# While the user's file is missing, the system's is read and nothing is
# written.
rm "$user_dir/tiltrun.ini"
mkdir -p "$work/xdg/tiltrun"
export XDG_CONFIG_DIRS="$work/xdg-none:$work/xdg"
printf '[portrait]\nexec=tiltrun-recorder|system\n' >"$work/xdg/tiltrun/tiltrun.ini"
run_quietly
expect_launch "the system's file" system
[ -e "$user_dir/tiltrun.ini" ] && fail "a user's file was written while the system's was read"
"$check" >"$work/check-output" || fail "tiltrun-check: the system's file opens nothing"
grep -qxF "Settings file: \"$work/xdg/tiltrun/tiltrun.ini\"" "$work/check-output" ||
    fail "tiltrun-check did not tell the system's file: $(cat "$work/check-output")"
rm -r "$work/xdg/tiltrun"

# Without an absolute HOME or XDG_CONFIG_HOME there is no user's file: the
# system's is still read, and a first run writes nothing, neither beside the
# executable nor in the working directory.
mkdir -p "$work/homeless"
cd "$work/homeless"
for home in unset "" relative/home; do
    homeless() {
        if [ "$home" = unset ]; then
            env -u HOME XDG_CONFIG_HOME=relative/config "$@"
        else
            env HOME="$home" XDG_CONFIG_HOME= "$@"
        fi
    }
    homeless "$tiltrun" >"$work/output" 2>&1 || fail "HOME $home: tiltrun failed"
    [ "$(ls -A "$work/app")" = "$(printf 'reader\nreader-check\ntiltrun\ntiltrun-check')" ] ||
        fail "HOME $home: written beside the executable: $(ls -A "$work/app")"
    [ -z "$(ls -A)" ] || fail "HOME $home: written in the working directory: $(ls -A)"
    homeless "$check" >"$work/check-output" && fail "HOME $home: tiltrun-check says it opens"
    grep -qxF "  missing, and tiltrun writes no settings file: there is no user's directory, as \
neither HOME nor XDG_CONFIG_HOME is an absolute path" "$work/check-output" ||
        fail "HOME $home: tiltrun-check said: $(cat "$work/check-output")"
done
mkdir -p "$work/xdg/tiltrun"
printf '[portrait]\nexec=tiltrun-recorder|homeless\n' >"$work/xdg/tiltrun/tiltrun.ini"
rm -f "$work/record"
RECORD="$work/record" env -u HOME -u XDG_CONFIG_HOME "$tiltrun" || fail "no HOME: tiltrun failed"
expect_launch "no HOME, the system's file" homeless
rm -r "$work/xdg/tiltrun"
cd /

# The options print and write nothing; any other text names a file.
mkdir -p "$work/cwd"
cd "$work/cwd"
for option in --help -h --version; do
    for program in "$tiltrun" "$check"; do
        status=0
        "$program" "$option" >"$work/option-output" 2>&1 || status=$?
        [ "$status" = 0 ] || fail "$program $option: exit code $status"
    done
done
[ -z "$(ls -A "$work/cwd")" ] || fail "an option wrote $(ls -A "$work/cwd")"
[ "$(ls -A "$user_dir")" = reader.ini ] || fail "an option wrote into $user_dir: $(ls -A "$user_dir")"
version=${TILTRUN_VERSION:?the test is run by ctest, which sets TILTRUN_VERSION}
for program in "$tiltrun" "$check"; do
    "$program" --version >"$work/version"
    [ "$(head -1 "$work/version")" = "$(basename "$program") $version" ] ||
        fail "$program --version: $(cat "$work/version")"
    grep -q '^Copyright (C) [0-9]\{4\} Tiltrun developers$' "$work/version" ||
        fail "$program --version has no copyright line: $(cat "$work/version")"
    grep -qxF "License MIT: <https://opensource.org/licenses/MIT>" "$work/version" ||
        fail "$program --version does not name the licence: $(cat "$work/version")"
done
for program in "$tiltrun" "$check"; do
    "$program" --help >"$work/help"
    usage="[--portrait | --landscape] [SETTINGS-FILE]"
    [ "$program" = "$check" ] && usage="[--notify] $usage"
    for line in "Usage: $(basename "$program") $usage" \
        "Without SETTINGS-FILE: $user_dir/tiltrun.ini" "More in man tiltrun."; do
        grep -qxF "$line" "$work/help" || fail "$program --help lacks [$line]: $(cat "$work/help")"
    done
done
# A mistyped option: one line on standard error naming it, exit code 2,
# nothing written or launched; -- and ./ still name files.
rm -f "$work/record"
for option in -v --verison -V "--help me"; do
    for program in "$tiltrun" "$check"; do
        status=0
        # shellcheck disable=SC2086 # "--help me" is two arguments
        RECORD="$work/record" timeout 5 "$program" $option >"$work/option-output" \
            2>"$work/option-error" || status=$?
        [ "$status" = 2 ] || fail "$program $option: exit code $status"
        [ -s "$work/option-output" ] && fail "$program $option printed $(cat "$work/option-output")"
        [ "$(wc -l <"$work/option-error")" = 1 ] && grep -qF "\"$option\" is not an option" \
            "$work/option-error" || fail "$program $option said: $(cat "$work/option-error")"
    done
done
[ -z "$(ls -A "$work/cwd")" ] || fail "a mistyped option wrote $(ls -A "$work/cwd")"
[ -e "$work/record" ] && fail "a mistyped option launched something"
run_quietly ./--help
expect_bytes "$work/cwd/--help" "$defaults"
run_quietly -- -v
expect_bytes "$work/cwd/-v" "$defaults"
printf '[portrait]\nexec=tiltrun-recorder|dash\n' >"$work/cwd/-v"
run_quietly -- -v
expect_launch "-- names a file" dash
"$check" -- -v >"$work/check-output" || fail "tiltrun-check -- -v: $(cat "$work/check-output")"
grep -qxF 'Settings file: "-v"' "$work/check-output" || fail "tiltrun-check -- -v: $(cat "$work/check-output")"
cd /

# tiltrun-check tells the path tiltrun would use, whether a first run could
# write there, and why not.
rm -rf "$XDG_CONFIG_HOME"
expect_check() { # name, expected line, tiltrun-check's arguments
    local name=$1 line=$2 status=0
    shift 2
    "$check" "$@" >"$work/check-output" || status=$?
    [ "$status" = 1 ] || fail "$name: tiltrun-check exit status $status"
    grep -qxF "$line" "$work/check-output" || fail "$name: tiltrun-check said: $(cat "$work/check-output")"
}
expect_check "no settings anywhere" "Settings file: \"$user_dir/tiltrun.ini\""
expect_check "directories to make" "  missing: tiltrun would write the default settings there, an \
empty command for each orientation, after making \"$HOME/.config\" and \"$user_dir\""
run_quietly
expect_bytes "$user_dir/tiltrun.ini" "$defaults"
expect_check "a missing directory elsewhere" "  missing, and tiltrun could not write the default \
settings there: the directory \"$work/nowhere\" does not exist" "$work/nowhere/s.ini"
expect_check "a name too long" "  missing, and tiltrun could not write the default settings \
there: the name is too long" "$work/$(printf 'n%.0s' $(seq 300)).ini"
expect_check "the next step" \
    "Next: edit \"$user_dir/tiltrun.ini\": line 5 is the empty exec line under [portrait]: write the command after its =, as exec=PROGRAM-OR-DOCUMENT|PARAMETERS"

# Near misses, each named: letter case and blanks around keys, section names
# and header lines.
near_misses=(
    "[portrait]\nexec = x\n|line 2: key \"exec \" in section [portrait] is not exec: letter case and blanks count"
    "[portrait]\nExec=x\n|line 2: key \"Exec\" in section [portrait] is not exec: letter case and blanks count"
    "[Portrait]\nexec=x\n|line 1: section [Portrait] is not [portrait]: letter case and blanks count"
    "[ landscape ]\nexec=x\n|line 1: section [ landscape ] is not [landscape]: letter case and blanks count"
    "[portrait] \nexec=x\n|line 1: \"[portrait] \" is not a section header: it must begin with [ and end with ], with nothing around them"
    " [portrait]\nexec=x\n|line 1: \" [portrait]\" is not a section header: it must begin with [ and end with ], with nothing around them"
)
for case in "${near_misses[@]}"; do
    printf '%b' "${case%%|*}" >"$work/near.ini"
    expect_check "near miss ${case%%|*}" "  ${case#*|}" "$work/near.ini"
done

# Each common mistake in the command, named with its fix.
mkdir -p "$work/my app" "$HOME/bin"
cp "$recorder" "$work/my app/run"
cp "$recorder" "$HOME/bin/marker"
printf '#!/bin/sh\n' >"$work/bin/no-x-bit"
cause="$work/cause.ini"
fix="Next: edit \"$cause\": write the exec line under [portrait] (line 2) as exec="
searched="PATH's directories searched:"
IFS=: read -r -a path_entries <<<"$PATH"
for entry in "${path_entries[@]}"; do
    [[ "$entry" == /* ]] && searched+=" \"$entry\""
done
command_causes=(
    "tiltrun-recorder --title \"a b\" => ${fix}tiltrun-recorder|--title \"a b\""
    "\"$work/my app/run\"|x => ${fix}$work/my app/run|x"
    " tiltrun-recorder|x => ${fix}tiltrun-recorder|x"
    "tiltrun-recorder |x => ${fix}tiltrun-recorder|x"
    "~/bin/marker => ${fix}$HOME/bin/marker"
    "\$HOME/bin/marker|-v => ${fix}$HOME/bin/marker|-v"
    "no-such-program-anywhere|x => $searched"
    "no-x-bit|x => Next: make it executable: chmod +x $work/bin/no-x-bit"
    "tiltrun-recorder|a 'b => Opens nothing: the parameters leave the quote at character 3 open: 'b"
    "C:\\Program Files\\App\\app.exe => Cause: this is a Windows path; here a path begins at /, as in /usr/bin/app"
    $'\e[31mred\tx => Program or document: "\\x1B[31mred\\tx"'
)
for case in "${command_causes[@]}"; do
    printf '[portrait]\nexec=%s\n' "${case% => *}" >"$cause"
    expect_check "cause ${case% => *}" "${case##* => }" "$cause"
done
printf '[portrait]\nexec=\nexec=tiltrun-recorder|x\n' >"$cause"
expect_check "a later exec line" \
    "  line 3: exec under [portrait] again; only the first, line 2, counts" "$cause"
mkdir -p "$work/cwd/rel"
cp "$recorder" "$work/cwd/rel/relative-only"
printf '[portrait]\nexec=relative-only\n' >"$cause"
cd "$work/cwd"
PATH="$PATH:rel" expect_check "only a relative PATH entry" "Next: edit \"$cause\": name the \
program by its full path in the exec line under [portrait] (line 2): \
exec=$work/cwd/rel/relative-only" "$cause"
cd /

# Each step a first run would fail at, named with its fix.
mkdir -p "$work/steps/save.ini.save" "$work/steps/dir.ini" "$work/steps/locked"
ln -s "$work/gone" "$work/steps/link.ini"
printf '[portrait]\nexec=x\n' >"$work/steps/tmp.ini.tmp"
expect_check "a dangling link" "Next: remove the link \"$work/steps/link.ini\", or make \
\"$work/gone\"" "$work/steps/link.ini"
expect_check "a .save directory" "Next: delete \"$work/steps/save.ini.save\", then run tiltrun \
again" "$work/steps/save.ini"
expect_check "a directory" "Next: name a settings file, not the directory \"$work/steps/dir.ini\"" \
    "$work/steps/dir.ini"
expect_check "a .tmp left over" "Next: to get your earlier settings back, rename \
\"$work/steps/tmp.ini.tmp\" to \"$work/steps/tmp.ini\"" "$work/steps/tmp.ini"
flock -x "$work/steps/locked" sh -c 'touch "$1"; sleep 5' _ "$work/steps/held" &
locker=$!
wait_until 2 -e "$work/steps/held" || fail "flock did not take the lock"
expect_check "the save lock held" "Next: let the process that holds it end (fuser -v \
$work/steps/locked names it), then run tiltrun again" "$work/steps/locked/s.ini"
kill "$locker" 2>/dev/null || true
wait "$locker" 2>/dev/null || true
mkdir -p "$work/home-file"
touch "$work/home-file/.config"
HOME="$work/home-file" XDG_CONFIG_HOME= expect_check "~/.config a file" \
    "Next: move the file \"$work/home-file/.config\" away, so that a directory can stand there"
HOME="$work/no-such-home" XDG_CONFIG_HOME= expect_check "HOME missing" "Next: set HOME (or \
XDG_CONFIG_HOME) to a directory that exists, or make \"$work/no-such-home\""
XDG_CONFIG_HOME="$work/slash-config/" expect_check "XDG_CONFIG_HOME ending in /" "  missing: \
tiltrun would write the default settings there, an empty command for each orientation, after \
making \"$work/slash-config\" and \"$work/slash-config//tiltrun\""

# As an unprivileged user, a copy in a root-owned directory it cannot write
# to: the first run writes the user's file under $HOME/.config, made 0700.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id -u nobody >/dev/null 2>&1; then
    chmod 755 "$work" "$work/bin"
    mkdir -m 755 "$work/installed"
    cp "$tiltrun" "$work/installed/tiltrun"
    mkdir -m 700 "$work/nobody-home"
    chown nobody "$work/nobody-home"
    status=0
    env -u XDG_CONFIG_HOME HOME="$work/nobody-home" \
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/installed/tiltrun" || status=$?
    [ "$status" = 0 ] || fail "exit code $status as nobody"
    expect_bytes "$work/nobody-home/.config/tiltrun/tiltrun.ini" "$defaults"
    for directory in .config .config/tiltrun; do
        [ "$(stat -c %a "$work/nobody-home/$directory")" = 700 ] || fail "$directory is not 0700"
    done
    [ "$(ls -A "$work/installed")" = tiltrun ] || fail "written beside the executable"

    # Another user's .save in a directory that only lets owners remove files:
    # the first run cannot remove it, and tiltrun-check says so.
    mkdir -m 1777 "$work/sticky"
    touch "$work/sticky/s.ini.save"
    cp "$check" "$work/installed/tiltrun-check"
    status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/installed/tiltrun-check" \
        "$work/sticky/s.ini" >"$work/check-output" || status=$?
    [ "$status" = 1 ] || fail "another user's .save: exit status $status"
    grep -qxF "  missing, and tiltrun could not write the default settings there: \
\"$work/sticky/s.ini.save\" belongs to another user in a directory that only lets owners remove \
files" "$work/check-output" || fail "another user's .save: $(cat "$work/check-output")"
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/installed/tiltrun" \
        "$work/sticky/s.ini" || fail "another user's .save: tiltrun failed"
    [ -e "$work/sticky/s.ini" ] && fail "written beside another user's .save"
else
    echo "SKIPPED: the unprivileged first run needs root, setpriv and the user nobody" >&2
fi

# Without /proc, an absolute HOME or XDG_CONFIG_HOME, and an absolute entry
# of XDG_CONFIG_DIRS there is nowhere to look: a run reads and writes
# nothing, not in the working directory either, and tiltrun-check says so.
namespace=(unshare --mount)
[ "$(id -u)" = 0 ] || namespace=(unshare --map-root-user --mount)
if "${namespace[@]}" true 2>/dev/null; then
    mkdir -p "$work/nowhere"
    printf '[portrait]\nexec=tiltrun-recorder|planted\n' >"$work/nowhere/tiltrun.ini"
    printf 'planted\n' >"$work/nowhere/.tmp"
    rm -f "$work/record"
    for program in "$tiltrun" "$check"; do
        status=0
        (cd "$work/nowhere" && env -u HOME -u XDG_CONFIG_HOME XDG_CONFIG_DIRS=xdg \
            RECORD="$work/record" timeout 5 \
            "${namespace[@]}" sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "$program" \
            >"$work/check-output") || status=$?
        expected=0
        [ "$program" = "$check" ] && expected=1
        [ "$status" = "$expected" ] || fail "nowhere to look: $program ended with $status"
    done
    expect_nothing "nowhere to look"
    [ "$(ls -A "$work/nowhere" | tr '\n' ' ')" = ".tmp tiltrun.ini " ] ||
        fail "nowhere to look: the working directory changed: $(ls -A "$work/nowhere")"
    [ "$(sed -n 1,2p "$work/check-output")" = "Settings file: none
  nowhere to look: tiltrun's own path is not known, neither HOME nor XDG_CONFIG_HOME is an \
absolute path, and XDG_CONFIG_DIRS names no absolute directory; tiltrun reads and writes no \
settings file" ] || fail "nowhere to look: tiltrun-check said: $(cat "$work/check-output")"
    grep -q "left over" "$work/check-output" && fail "nowhere to look: a .tmp in the working directory was named"
else
    echo "SKIPPED: hiding /proc needs a mount namespace" >&2
fi

finish
