#!/usr/bin/env bash
# The Windows program under Wine, on Xvfb servers and a Wine prefix of its
# own: the orientation's command reaches a recording Windows program with the
# exact parameter text, a first run writes the defaults in CR LF form, and the
# version block reads back as written.
set -euo pipefail

source "$(dirname "$0")/e2e_lib.sh"
tiltrun_exe=$tiltrun
recorder_exe=$(realpath "$2")
version_check_exe=$(realpath "$3")
check_exe=$(realpath "$4")
resource_check_exe=$(realpath "$5")
console_starter_exe=$(realpath "$6")
make_shortcut_exe=$(realpath "$7")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes file names and arguments in the locale's character set.
export LC_ALL=C.UTF-8

stop_wine() { timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true; }
trap 'stop_wine; cleanup' EXIT

# A new screen size needs a new wineserver, which reads the display anew.
start_wine_xvfb() {
    stop_wine
    start_xvfb "$1"
}

windows_path() { echo "Z:${1//\//\\}"; }

# Runs a Windows program under Wine with a bounded wait.
run_wine() {
    local status=0
    timeout 120 "$wine" "$@" >"$work/output" 2>&1 || status=$?
    return $status
}

run_windows_tiltrun() {
    rm -f "$work/record"
    local status=0
    run_wine "$@" || status=$?
    [ "$status" = 0 ] || fail "exit code $status for tiltrun $*"
}

# Runs tiltrun-check.exe on the settings file given: its exit status in
# check_status, what it said, without CRs, in $work/check-output. Call it
# in the script's own shell, never in $(…) or a pipeline, where
# check_status would not reach the checks that follow.
run_windows_check() { # settings file
    check_status=0
    run_wine "$check_exe" "$(windows_path "$1")" || check_status=$?
    tr -d '\r' <"$work/output" >"$work/check-output"
}

expect_record() {
    if ! wait_until 10 -e "$work/record"; then
        fail "$1: nothing was launched"
    elif ! cmp -s "$work/record" <(printf '%s' "$2"); then
        fail "$1: recorded [$(cat "$work/record")]"
    fi
}


start_wine_xvfb 640x480
echo "Starting a Wine prefix (this takes a while the first time)"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

export RECORD
RECORD=$(windows_path "$work/record")
recorder=$(windows_path "$recorder_exe")
parameters='--mode "two words" x|y é'
printf '[landscape]\r\nexec=%s|landscape %s\r\n[portrait]\r\nexec=%s|portrait %s\r\n' \
    "$recorder" "$parameters" "$recorder" "$parameters" >"$work/settings.ini"

run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/settings.ini")"
expect_record "640x480" "landscape $parameters"

start_wine_xvfb 480x640
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/settings.ini")"
expect_record "480x640" "portrait $parameters"

# A non-ASCII settings path, program path and parameter text.
# No blank in the path: Wine would quote the argument in the command line.
mkdir -p "$work/設定é"
cp "$recorder_exe" "$work/設定é/記録.exe"
printf '[portrait]\r\nexec=%s|縦 é\r\n' "$(windows_path "$work/設定é/記録.exe")" >"$work/設定é/s.ini"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/設定é/s.ini")"
expect_record "non-ASCII paths" "縦 é"

# A settings path with a blank, which Wine quotes in the command line as
# shortcuts and cmd do: it is read without the quotes.
mkdir -p "$work/a folder"
cp "$recorder_exe" "$work/a folder/rec.exe"
printf 'data' >"$work/a folder/data.unknown-type"
printf '[portrait]\r\nexec=%s|blank\r\n' "$recorder" >"$work/a folder/s.ini"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/a folder/s.ini")"
expect_record "a quoted path with a blank" "blank"
run_wine "$check_exe" "$(windows_path "$work/a folder/s.ini")" ||
    fail "tiltrun-check.exe, a quoted path with a blank: $(cat "$work/output")"

defaults=$'[landscape]\r\nexec=\r\n\r\n[portrait]\r\nexec=\r\n\r\n'
mkdir -p "$work/app"
cp "$tiltrun_exe" "$work/app/tiltrun.exe"
run_windows_tiltrun "$work/app/tiltrun.exe"
expect_bytes "$work/app/tiltrun.ini" "$defaults"
[ "$(ls "$work/app")" = "$(printf 'tiltrun.exe\ntiltrun.ini')" ] || fail "app holds: $(ls "$work/app")"

mkdir -p "$work/アプリ"
cp "$tiltrun_exe" "$work/アプリ/tiltrun.exe"
run_windows_tiltrun "$work/アプリ/tiltrun.exe"
expect_bytes "$work/アプリ/tiltrun.ini" "$defaults"

mkdir -p "$work/earlier"
printf 'earlier\r\n' >"$work/earlier/s.ini.tmp"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/earlier/s.ini")"
expect_bytes "$work/earlier/s.ini" "$defaults"
# An earlier ".tmp" may hold the user's old settings: it is kept.
[ "$(ls "$work/earlier" | tr '\n' ' ')" = "s.ini s.ini.tmp " ] ||
    fail "earlier holds: $(ls "$work/earlier")"
expect_bytes "$work/earlier/s.ini.tmp" $'earlier\r\n'

# A link planted at ".save" is never written or deleted through: the save
# fails, and the link's target stays as it was.
mkdir -p "$work/planted"
printf 'victim\n' >"$work/victim"
ln -s "$work/victim" "$work/planted/s.ini.save"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/planted/s.ini")"
expect_bytes "$work/victim" $'victim\n'
[ -e "$work/planted/s.ini" ] && fail "a settings file was written beside a planted .save"

# A leftover ".save" cannot be told from a link under Wine: the first run
# writes nothing, and tiltrun-check.exe names it and says to delete it.
mkdir -p "$work/leftover"
printf 'half a save' >"$work/leftover/s.ini.save"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/leftover/s.ini")"
if [ -e "$work/leftover/s.ini" ]; then
    [ -e "$work/leftover/s.ini.save" ] && fail "recovered, yet the .save is still there"
else
    status=0
    run_wine "$check_exe" "$(windows_path "$work/leftover/s.ini")" || status=$?
    [ "$status" = 1 ] && grep -qxF "Next: delete \"$(windows_path "$work/leftover/s.ini.save")\", \
then run tiltrun again" <(tr -d '\r' <"$work/output") ||
        fail "a leftover .save: exit status $status: $(cat "$work/output")"
fi

# A missing directory is made as cmd makes one, with its parents.
status=0
run_wine "$check_exe" "$(windows_path "$work/no-folder/s.ini")" || status=$?
[ "$status" = 1 ] && grep -qxF "Next: make the directory first: mkdir \"$(windows_path "$work/no-folder")\"" \
    <(tr -d '\r' <"$work/output") || fail "a missing folder: exit status $status: $(cat "$work/output")"

# One table for both programs: tiltrun-check.exe must say "Opens" exactly
# when tiltrun.exe opens something, with the parameter text it passes. The
# recorder's folder is on the search path.
mkdir -p "$work/search-path"
cp "$recorder_exe" "$work/search-path/found-recorder.exe"
export WINEPATH
WINEPATH=$(windows_path "$work/search-path")
cases=(
    "$recorder|--mode \"two words\" x|y"
    "$recorder"
    "\"$(windows_path "$work/a folder/rec.exe")\"|quoted"
    "found-recorder|on the search path"
    " $recorder|blank before"
    "$recorder |blank after"
    "$(windows_path "$work/a folder/data.unknown-type")"
    ""
    "|$recorder"
    "no-such-program-anywhere|x"
)
for command in "${cases[@]}" missing-section; do
    if [ "$command" = missing-section ]; then
        printf '[landscape]\r\nexec=%s|wrong orientation\r\n' "$recorder" >"$work/table.ini"
    else
        printf '[portrait]\r\nexec=%s\r\n' "$command" >"$work/table.ini"
    fi
    status=0
    run_wine "$check_exe" "$(windows_path "$work/table.ini")" || status=$?
    cp "$work/output" "$work/check-output"
    run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/table.ini")"
    if [ "$status" = 1 ]; then
        sleep 1
        [ -e "$work/record" ] && fail "table: $command: check says nothing opens, tiltrun opened"
        grep -q '^Opens nothing\|^Command: none' "$work/check-output" ||
            fail "table: $command: check said: $(cat "$work/check-output")"
    elif [ "$status" != 0 ]; then
        fail "table: $command: tiltrun-check exit status $status"
    else
        grep -q '^Opens: the program ' "$work/check-output" ||
            fail "table: $command: check said: $(cat "$work/check-output")"
        expect_record "table: $command" \
            "$(sed -n 's/^Parameter text: //p' "$work/check-output" | tr -d '\r')"
    fi
done
# The parameters as the program will most likely read them, and the
# references to the readme beside the program.
printf '[portrait]\r\nexec=%s|--mode "two words" x|y\r\n' "$recorder" >"$work/table.ini"
run_wine "$check_exe" "$(windows_path "$work/table.ini")" || true
[ "$(sed -n '/^Parameters as the program will most likely read them/,$p' "$work/output" |
    tail -n +2 | tr -d '\r')" = $'--mode\ntwo words\nx|y' ] ||
    fail "the parameters, split: $(cat "$work/output")"
printf '[portrait]\r\nexec=no-such-program-anywhere\r\n' >"$work/table.ini"
run_wine "$check_exe" "$(windows_path "$work/table.ini")" || true
grep -qF "README.txt for the settings file's format." "$work/output" ||
    fail "the reference: $(cat "$work/output")"
# The search path as Windows lists it, split at ";" alone: a drive's ":"
# stays in its directory, and an empty entry is no directory.
WINEPATH="$WINEPATH;;Z:\\" run_wine "$check_exe" "$(windows_path "$work/table.ini")" || true
grep -qF "PATH's directories searched: \"$WINEPATH\" \"Z:\\\" \"C:\\windows\\system32\"" \
    "$work/output" || fail "the search path: $(cat "$work/output")"

# Windows measures the primary screen, and a [screen] name does not apply.
printf '[screen]\noutput=eDP-1\n' >"$work/screen.ini"
run_windows_check "$work/screen.ini"
[ "$check_status" = 1 ] && grep -qE '^Screen: [0-9]+x[0-9]+, the primary screen, as the system measures it$' \
    "$work/check-output" &&
    grep -qxF '  [screen] output=eDP-1 is not used here: tiltrun takes the primary screen' \
        "$work/check-output" ||
    fail "the primary screen: exit status $check_status: $(cat "$work/check-output")"
status=0
run_wine "$check_exe" --verison || status=$?
[ "$status" = 2 ] && grep -qF '"--verison" is not an option' "$work/output" ||
    fail "tiltrun-check.exe --verison: exit code $status: $(cat "$work/output")"
version=${TILTRUN_VERSION:?the test is run by ctest, which sets TILTRUN_VERSION}
run_wine "$check_exe" --version && grep -qxF "tiltrun-check $version" "$work/output" ||
    fail "tiltrun-check.exe --version: $(cat "$work/output")"

run_wine "$version_check_exe" "$(windows_path "$tiltrun_exe")" || fail "version_check failed"
expected_version="FileVersion numbers=$version
ProductVersion numbers=$version"
expected_version+='
Translation=0411 1200
ProductName=Tiltrun
InternalName=tiltrun
OriginalFilename=tiltrun.exe
FileVersion=0, 10, 0, 1
ProductVersion=0, 10, 0, 1
FileDescription=縦画面か横画面かによって異なるアプリを実行する。'
[ "$(tr -d '\r' <"$work/output")" = "$expected_version" ] ||
    fail "version block: $(cat "$work/output")"

# Both programs carry the manifest; tiltrun's version block is Japanese,
# as its string block says.
for exe in "$tiltrun_exe" "$check_exe"; do
    run_wine "$resource_check_exe" "$(windows_path "$exe")" || fail "resource_check failed on $exe"
    for expected in 'level="asInvoker"' '<ws2:longPathAware>true</ws2:longPathAware>' \
        '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
        '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
        grep -qF "$expected" "$work/output" || fail "$(basename "$exe")'s manifest lacks $expected"
    done
done
run_wine "$resource_check_exe" "$(windows_path "$tiltrun_exe")"
[ "$(grep '^VersionLanguage=' "$work/output" | tr -d '\r')" = VersionLanguage=0411 ] ||
    fail "version resource languages: $(grep VersionLanguage "$work/output")"

# The options are read as on POSIX: --help prints the usage and writes no
# file named --help, an orientation given is not asked of the screen, and
# the path after the options keeps its blanks.
mkdir -p "$work/empty"
pushd "$work/empty" >/dev/null
run_wine "$tiltrun_exe" --help || fail "tiltrun.exe --help: exit code $?"
grep -qF "Usage: tiltrun [--portrait | --landscape] [SETTINGS-FILE]" "$work/output" || fail "tiltrun.exe --help printed: $(cat "$work/output")"
popd >/dev/null
[ -z "$(ls -A "$work/empty")" ] || fail "tiltrun.exe --help wrote $(ls -A "$work/empty")"
start_wine_xvfb 640x480
printf '[landscape]\r\nexec=%s|wide\r\n[portrait]\r\nexec=%s|tall\r\n' "$recorder" "$recorder" \
    >"$work/a folder/both.ini"
run_windows_tiltrun "$tiltrun_exe" --portrait "$(windows_path "$work/a folder/both.ini")"
expect_record "--portrait on a landscape screen" "tall"
status=0
run_wine "$check_exe" --portrait "$(windows_path "$work/a folder/both.ini")" || status=$?
[ "$status" = 0 ] && grep -qxF "Orientation: portrait (given by --portrait)" <(tr -d '\r' <"$work/output") ||
    fail "tiltrun-check.exe --portrait: exit code $status: $(cat "$work/output")"

# tiltrun-check.exe alone in a console of its own, as after a double-click,
# waits for Enter before its window closes; started from a terminal it does
# not.
status=0
run_wine "$console_starter_exe" "$check_exe" "$(windows_path "$work/a folder/both.ini")" || status=$?
tr -d '\r' <"$work/output" >"$work/console-output"
[ "$status" = 0 ] && [ "$(sed -n 1,2p "$work/console-output")" = $'waiting\nended' ] &&
    [ "$(tail -1 "$work/console-output")" = "Press Enter to close this window." ] ||
    fail "tiltrun-check.exe in a new console: exit code $status: $(cat "$work/console-output")"
run_wine "$check_exe" "$(windows_path "$work/a folder/both.ini")" || true
grep -qF "Press Enter" "$work/output" && fail "tiltrun-check.exe from a terminal asked for Enter"

# A shortcut opens its target, with the shortcut's own parameters before
# those given, and tiltrun-check.exe names it so.
shortcut=$(windows_path "$work/a folder/rec.lnk")
run_wine "$make_shortcut_exe" "$shortcut" "$recorder" "from the shortcut" ||
    fail "make_shortcut: $(cat "$work/output")"
both_ways() { printf '[landscape]\r\nexec=%s\r\n[portrait]\r\nexec=%s\r\n' "$1" "$1"; }
both_ways "$shortcut|given" >"$work/lnk.ini"
run_windows_check "$work/lnk.ini"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/lnk.ini")"
[ "$check_status" = 0 ] && grep -qxF "Through the shortcut \"$shortcut\", with its own target and parameters, before those given" \
    "$work/check-output" || fail "a shortcut: exit status $check_status: $(cat "$work/check-output")"
expect_record "a shortcut" "$(sed -n 's/^Parameter text: //p' "$work/check-output")"

# A shortcut that cannot be read opens nothing, and the fix never touches
# what opens .lnk files.
printf 'not a shortcut' >"$work/a folder/broken.lnk"
both_ways "$(windows_path "$work/a folder/broken.lnk")" >"$work/lnk.ini"
run_windows_check "$work/lnk.ini"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/lnk.ini")"
sleep 1
[ -e "$work/record" ] && fail "a broken shortcut: tiltrun opened something"
[ "$check_status" = 1 ] && grep -qxF "Opens nothing: the shortcut \"$(windows_path "$work/a folder/broken.lnk")\" \
names no target that can be read" "$work/check-output" && ! grep -q "Open with" "$work/check-output" ||
    fail "a broken shortcut: exit status $check_status: $(cat "$work/check-output")"

# %VARIABLES% in the name: Wine's ShellExecuteEx expands them, and
# tiltrun-check.exe says so.
export TILTRUN_FOLDER
TILTRUN_FOLDER=$(windows_path "$work/a folder")
both_ways "%TILTRUN_FOLDER%\\rec.exe|expanded" >"$work/variables.ini"
run_windows_check "$work/variables.ini"
run_windows_tiltrun "$tiltrun_exe" "$(windows_path "$work/variables.ini")"
[ "$check_status" = 0 ] && grep -q "^Note: ShellExecuteEx expands the %VARIABLES% in the name on this system (Wine)" \
    "$work/check-output" || fail "%VARIABLES%: exit status $check_status: $(cat "$work/check-output")"
expect_record "%VARIABLES%" "expanded"

# Settings saved as NAME.ini.txt, with the extension hidden, are named;
# renamed as the fix says, they count.
mkdir -p "$work/twin"
both_ways "$recorder|twin" >"$work/twin/s.ini.txt"
run_windows_check "$work/twin/s.ini"
twin=$(windows_path "$work/twin/s.ini")
[ "$check_status" = 1 ] && grep -qxF "Next: rename \"$twin.txt\" to \"$twin\"" "$work/check-output" ||
    fail "NAME.ini.txt: exit status $check_status: $(cat "$work/check-output")"
mv "$work/twin/s.ini.txt" "$work/twin/s.ini"
run_windows_tiltrun "$tiltrun_exe" "$twin"
expect_record "NAME.ini.txt renamed" "twin"

finish
