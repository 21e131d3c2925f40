#!/usr/bin/env bash
# tiltrun-check's word against what really happens: for programs the system
# may or may not start, tiltrun-check must say "Opens" exactly when tiltrun
# starts them; and every fix it writes out as a line is applied as it
# stands, after which tiltrun must open what was meant.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY
settings="$work/fix.ini"

# Runs tiltrun-check on $settings, as the user given (root when none).
run_check() { # [user]
    local status=0
    if [ -n "${1:-}" ]; then
        timeout 10 setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups env HOME="$HOME" \
            "$check" "$settings" >"$work/check-output" 2>&1 || status=$?
    else
        timeout 10 "$check" "$settings" >"$work/check-output" 2>&1 || status=$?
    fi
    echo "$status"
}

expect_check_line() { # name, line
    grep -qxF "$2" "$work/check-output" || fail "$1: no line [$2] in: $(cat "$work/check-output")"
}

# tiltrun, as the user given, on $settings; the recorder's record, if any,
# lands in $work/shared/record.
run_as() { # user
    rm -f "$work/shared/record"
    timeout 5 setpriv --reuid="$1" --regid="$(id -g "$1")" --clear-groups \
        env HOME="$HOME" RECORD="$work/shared/record" "$tiltrun" "$settings" >/dev/null 2>&1 ||
        fail "tiltrun as $1 failed"
}

# Applies the fix of tiltrun-check's last report as it stands, where it is
# a line to write into a file or a command to run; fails otherwise.
apply_fix() {
    python3 - "$work/check-output" <<'PY'
import re, subprocess, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8", "surrogateescape").split("\n")
steps = [line[len("Next: "):] for line in lines if line.startswith("Next: ")]
if not steps:
    sys.exit("no Next: line")
step = steps[0]

def unquoted(text):
    return re.sub(r'\\(.)', r"\1", text)

def typed(text):
    text = re.sub(r", where <tab> stands for a tab$", "", text)
    return text.replace("<tab>", "\t")

def write_line(path, number, text):
    with open(path, "rb") as file:
        old = file.read().split(b"\n")
    old[number - 1] = typed(text).encode("utf-8", "surrogateescape")
    with open(path, "wb") as file:
        file.write(b"\n".join(old))

edit = re.match(r'edit "((?:[^"\\]|\\.)*)": (.*)$', step)
if edit:
    path, what = unquoted(edit.group(1)), edit.group(2)
    for pattern in (r"write the exec line under \[\w+\] \(line (\d+)\) as (.*)$",
                    r"write line (\d+) as (.*)$",
                    r"name the program by its full path in the exec line under \[\w+\] \(line (\d+)\): (.*)$"):
        found = re.match(pattern, what)
        if found:
            write_line(path, int(found.group(1)), found.group(2))
            sys.exit(0)
    sys.exit("not a line to write: " + step)
first = re.match(r'write the first line of "((?:[^"\\]|\\.)*)" as (#!.*)$', step)
if first:
    write_line(unquoted(first.group(1)), 1, first.group(2))
    sys.exit(0)
command = re.match(r".*?: ((?:chmod|mkdir|sed) .*)$", step)
if command:
    sys.exit(subprocess.call(["sh", "-c", command.group(1)]))
sys.exit("not a fix to apply: " + step)
PY
}

# Applies the fix, then expects tiltrun-check to say that the command opens
# and tiltrun to start the recorder with the arguments given.
expect_fix_works() { # name, arguments...
    local name=$1 status
    shift
    if ! apply_fix >"$work/apply-output" 2>&1; then
        fail "$name: $(cat "$work/apply-output") in: $(cat "$work/check-output")"
        return 0
    fi
    status=$(run_check)
    [ "$status" = 0 ] || fail "$name: after the fix, tiltrun-check said: $(cat "$work/check-output")"
    run_quietly "$settings"
    expect_launch "$name, fixed" "$@"
}

# 126 when the kernel refuses to start the program; execvp and env would
# hand a file it refuses to sh instead.
kernel_exec() { # program, arguments...
    RECORD="$work/kernel-record" python3 -c 'import os, sys
try:
    os.execv(sys.argv[1], sys.argv[1:])
except OSError:
    sys.exit(126)' "$@" >/dev/null 2>&1 || echo $?
}

# Programs the system starts or refuses. The scripts run the recorder, so
# that tiltrun's run shows whether they started; a compiled program is
# tried by exec itself.
programs="$work/programs"
mkdir -p "$programs"
recorder_body=$(tail -n +2 "$recorder")
write_script() { # name, first line (printf format)
    { printf "$2\n"; printf '%s\n' "$recorder_body"; } >"$programs/$1"
    chmod 755 "$programs/$1"
}
write_script env-missing '#!/usr/bin/env tiltrun-no-such-interpreter'
write_script env-two-words '#!/usr/bin/env bash -e'
write_script env-split-cr '#!/usr/bin/env -S bash\r'
write_script env-cr '#!/usr/bin/env bash\r'
write_script bin-directory '#!/usr/bin'
write_script good-script '#!/usr/bin/env bash'
compiled=$(type -P true)
# The same program for a machine no system has, and with a loader that is
# nowhere (a name of the same length, so that nothing else moves).
cp "$compiled" "$programs/foreign-machine"
printf '\x34\x12' | dd of="$programs/foreign-machine" bs=1 seek=18 conv=notrunc status=none
loader=$(readelf -l "$compiled" 2>/dev/null | sed -n 's/.*interpreter: \(.*\)]$/\1/p')
[ -n "$loader" ] || fail "no loader found in $compiled"
python3 - "$compiled" "$programs/no-loader" "$loader" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
old = sys.argv[3].encode()
open(sys.argv[2], "wb").write(data.replace(old, old[:-1] + b"Q", 1))
PY
chmod 755 "$programs/foreign-machine" "$programs/no-loader"
# The kernel reads a header in its own byte order, whatever EI_DATA says.
cp "$compiled" "$programs/other-byte-order"
printf '\x02' | dd of="$programs/other-byte-order" bs=1 seek=5 conv=notrunc status=none
# Scripts whose interpreter cannot start in turn.
write_script through-no-loader "#!$programs/no-loader"
write_script no-interpreter '#!/tiltrun-no-such-interpreter'
write_script through-no-interpreter "#!$programs/no-interpreter"

# name, program, status tiltrun-check must give, the line it must say
started=(
    "env naming what PATH lacks|env-missing|1|Opens nothing: the first line of \"$programs/env-missing\", #!/usr/bin/env tiltrun-no-such-interpreter, has env run \"tiltrun-no-such-interpreter\", which is in no directory of PATH"
    "env given two words without -S|env-two-words|1|Next: write the first line of \"$programs/env-two-words\" as #!/usr/bin/env -S bash -e"
    "env -S with a CR|env-split-cr|0|Opens: the program \"$programs/env-split-cr\""
    "env without -S with a CR|env-cr|1|Next: end the lines of \"$programs/env-cr\" with LF alone, not CR LF: sed -i 's/\\r\$//' $programs/env-cr"
    "#! naming a directory|bin-directory|1|Opens nothing: the first line of \"$programs/bin-directory\", #!/usr/bin, names the directory \"/usr/bin\", not an interpreter"
    "a script that starts|good-script|0|Opens: the program \"$programs/good-script\""
    "a program for another machine|foreign-machine|1|Opens nothing: \"$programs/foreign-machine\" is a compiled program for machine 4660, 64-bit, which this system does not run"
    "a program whose loader is missing|no-loader|1|Opens nothing: \"$programs/no-loader\" is a compiled program whose loader, \"${loader%?}Q\", does not exist"
    "the compiled program itself|$compiled|0|Opens: the program \"$compiled\""
    "a program whose EI_DATA is not this system's|other-byte-order|0|Opens: the program \"$programs/other-byte-order\""
    "a script whose interpreter has no loader|through-no-loader|1|Opens nothing: the first line of \"$programs/through-no-loader\", #!$programs/no-loader, names the interpreter \"$programs/no-loader\", which cannot start: \"$programs/no-loader\" is a compiled program whose loader, \"${loader%?}Q\", does not exist"
    "a script whose interpreter is a script without one|through-no-interpreter|1|Opens nothing: the first line of \"$programs/through-no-interpreter\", #!$programs/no-interpreter, names the interpreter \"$programs/no-interpreter\", which cannot start: \"$programs/no-interpreter\" is a script whose own first line names no interpreter that runs"
)
for case in "${started[@]}"; do
    IFS='|' read -r name program expected line <<<"$case"
    [[ "$program" == /* ]] || program="$programs/$program"
    printf '[portrait]\nexec=%s|x\n' "$program" >"$settings"
    status=$(run_check)
    [ "$status" = "$expected" ] || fail "$name: tiltrun-check exit status $status"
    expect_check_line "$name" "$line"
    if [ "$expected" = 0 ]; then
        [ "$(kernel_exec "$program" x)" != 126 ] || fail "$name: the kernel did not start it"
    else
        case $program in
        */foreign-machine | */no-loader | */through-*)
            [ "$(kernel_exec "$program")" = 126 ] || fail "$name: the kernel started it"
            ;;
        esac
    fi
    if [[ "$program" == "$programs"/* ]] && [ "$(head -c 2 "$program")" = '#!' ]; then
        if [ "$expected" = 0 ]; then
            run_quietly "$settings"
            expect_launch "$name" x
        else
            # What fails to start may say so, after tiltrun has ended.
            rm -f "$work/record"
            RECORD="$work/record" timeout 5 "$tiltrun" "$settings" >/dev/null 2>&1 ||
                fail "$name: tiltrun failed"
            expect_nothing "$name"
        fi
    fi
done
# Scripts run by scripts: the kernel goes through five in all, the first
# counted, and refuses a sixth.
previous=$programs/good-script
for depth in 2 3 4 5 6; do
    printf '#!%s\n' "$previous" >"$programs/depth-$depth"
    chmod 755 "$programs/depth-$depth"
    previous=$programs/depth-$depth
done
for depth in 5 6; do
    printf '[portrait]\nexec=%s|x\n' "$programs/depth-$depth" >"$settings"
    status=$(run_check)
    kernel=$(kernel_exec "$programs/depth-$depth")
    if [ "$depth" = 5 ]; then
        [ "$status" = 0 ] || fail "five scripts: tiltrun-check exit status $status"
        [ "$kernel" != 126 ] || fail "five scripts: the kernel did not start them"
    else
        [ "$status" = 1 ] || fail "six scripts: tiltrun-check exit status $status"
        [ "$kernel" = 126 ] || fail "six scripts: the kernel started them"
        expect_check_line "six scripts" "Next: write the first line of \"$programs/depth-6\" as #! \
and the path of a compiled interpreter, such as #!/bin/sh"
    fi
done

# The fixes written as a line or a command, applied.
for program in env-two-words env-cr; do
    printf '[portrait]\nexec=%s|x\n' "$programs/$program" >"$settings"
    run_check >/dev/null
    expect_fix_works "$program" x
done

# Desktop entries that start nothing, each with its cause; tiltrun starts
# nothing through them either.
entries="$work/entries"
mkdir -p "$entries"
printf '[Desktop Entry]\nType=Application\nName=T\nExec=%s t\nTerminal=true\n' "$recorder" \
    >"$entries/terminal.desktop"
printf '[Desktop Entry]\nType=Application\nName=P\nExec=%s p\nPath=%s\n' "$recorder" \
    "$work/no-such-directory" >"$entries/path.desktop"
printf '[Desktop Entry]\nType=Application\nName=G\nExec=tiltrun-not-installed --x\n' \
    >"$entries/program.desktop"
entry_cases=(
    "path|Opens nothing: the desktop entry \"$entries/path.desktop\" runs in the directory \"$work/no-such-directory\" (its Path line), which is no directory this user can enter"
    "program|Opens nothing: the desktop entry \"$entries/program.desktop\" starts nothing here: its Exec program \"tiltrun-not-installed\" is not installed"
)
if ! command -v gnome-terminal mate-terminal xfce4-terminal tilix konsole nxterm color-xterm \
    rxvt dtterm xterm >/dev/null; then
    entry_cases+=("terminal|Opens nothing: the desktop entry \"$entries/terminal.desktop\" says \
Terminal=true, and none of the terminals it would run in is installed: gnome-terminal, \
mate-terminal, xfce4-terminal, tilix, konsole, nxterm, color-xterm, rxvt, dtterm, xterm")
fi
for case in "${entry_cases[@]}"; do
    IFS='|' read -r entry line <<<"$case"
    printf '[portrait]\nexec=%s\n' "$entries/$entry.desktop" >"$settings"
    status=$(run_check)
    [ "$status" = 1 ] || fail "entry $entry: tiltrun-check exit status $status"
    expect_check_line "entry $entry" "$line"
    rm -f "$work/record"
    RECORD="$work/record" timeout 5 "$tiltrun" "$settings" >/dev/null 2>&1 ||
        fail "entry $entry: tiltrun failed"
    expect_nothing "entry $entry"
done

# Mistakes in the settings, each fixed in one round: the fix, applied as it
# stands, opens what was meant.
mkdir -p "$work/Books" "$HOME/bin"
touch "$work/Books/My Book.pdf" "$work/Books/Bob's Book.pdf"
cp "$recorder" "$HOME/bin/marker"
# The settings text, then the arguments the recorder must get once fixed.
fix_case() { # settings, arguments...
    printf '%s\n' "$1" >"$settings"
    shift
    run_check >/dev/null
    expect_fix_works "fix for $(head -c 80 "$settings" | tr '\n\t' '/>')" "$@"
}
fix_case $'[portrait]\nexec = tiltrun-recorder|a b' a b
fix_case $'[portrait]\nexec: tiltrun-recorder|--url=x' --url=x
fix_case $'[Portrait]\nexec=tiltrun-recorder|y' y
fix_case $'[portrait]\nexec=tiltrun-recorder\t--a\t--b' --a --b
fix_case $'[portrait]\nexec=~/bin/marker|~/notes.txt $HOME/n' "$HOME/notes.txt" "$HOME/n"
fix_case $'[portrait]\nexec=tiltrun-recorder # my reader'
fix_case $'[portrait]\nexec=tiltrun-recorder|--x ; note' --x
fix_case "[portrait]"$'\n'"exec=tiltrun-recorder $work/Books/My Book.pdf" "$work/Books/My Book.pdf"
fix_case "[portrait]"$'\n'"exec=tiltrun-recorder|$work/Books/Bob's Book.pdf" "$work/Books/Bob's Book.pdf"
fix_case $'[portrait]\nexec= tiltrun-recorder|x' x
# A relative name that exists only from the home directory.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
fix_case $'[portrait]\nexec=bin/marker|h' h
cd /
fix_case $'[potrait]\nexec=tiltrun-recorder|p' p
fix_case $'[portrait] ; mine\nexec=tiltrun-recorder|c' c
fix_case $'[portrait\nexec=tiltrun-recorder|u' u
fix_case $'[portrait]\nexec="tiltrun-recorder|--x"' --x
cp "$recorder" "$work/tall app"
fix_case "[portrait]"$'\n'"exec=$work/tall\\ app|--y" --y
fix_case "[portrait]"$'\n'"exec=\"$work/tall app\" --z" --z
printf '[portrait]\rexec=tiltrun-recorder|r\r' >"$settings"
run_check >/dev/null
expect_fix_works "lines ended by CR alone" r
mkdir -p "$HOME/pbin"
cp "$recorder" "$HOME/pbin/pmarker"
saved_path=$PATH
PATH="~/pbin:$PATH"
fix_case $'[portrait]\nexec=pmarker|q' q
PATH=$saved_path

# A system file that an empty file of the user's hides is named, and which
# of them counts.
mkdir -p "$XDG_CONFIG_DIRS/tiltrun" "$XDG_CONFIG_HOME/tiltrun"
printf '[portrait]\nexec=tiltrun-recorder|system\n' >"$XDG_CONFIG_DIRS/tiltrun/tiltrun.ini"
: >"$XDG_CONFIG_HOME/tiltrun/tiltrun.ini"
timeout 10 "$check" >"$work/check-output" 2>&1 || true
expect_check_line "a system file hidden" "  also there: \"$XDG_CONFIG_DIRS/tiltrun/tiltrun.ini\", \
which does not count: the first file found in the search order does"
expect_check_line "a system file hidden" "Next: edit \"$XDG_CONFIG_HOME/tiltrun/tiltrun.ini\" and put \
a line exec=PROGRAM-OR-DOCUMENT|PARAMETERS under [portrait], or remove it, so that \
\"$XDG_CONFIG_DIRS/tiltrun/tiltrun.ini\" counts"
rm "$XDG_CONFIG_HOME/tiltrun/tiltrun.ini"
run_quietly
expect_launch "a system file hidden, the fix applied" system
rm -r "$XDG_CONFIG_HOME/tiltrun" "$XDG_CONFIG_DIRS/tiltrun"

# A settings path with ~ that no shell expanded: its expanded form, and
# never a directory named ~ to make.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
timeout 10 "$check" '~/reader.ini' >"$work/check-output" 2>&1 || true
expect_check_line "a settings path with ~" "Next: give the settings path as \"$HOME/reader.ini\" \
where it is written (a desktop entry's Exec expands no ~ and no \$VARIABLE)"
grep -q mkdir "$work/check-output" && fail "a settings path with ~: $(cat "$work/check-output")"
cd /

# A script its owner alone may read: a user who may only execute it starts
# nothing, as its interpreter cannot read it; root starts it.
user=$(id -u nobody)
mkdir -p "$work/shared"
chmod 711 "$work"
chmod 1777 "$work/shared"
chmod 755 "$work/bin" "$programs"
cp "$programs/good-script" "$programs/owner-only.sh"
chmod 711 "$programs/owner-only.sh"
printf '[portrait]\nexec=%s|x\n' "$programs/owner-only.sh" >"$settings"
chmod 644 "$settings"
status=$(run_check "$user")
[ "$status" = 1 ] || fail "owner-only script as $user: tiltrun-check exit status $status"
expect_check_line "owner-only script as $user" \
    "Next: have its owner make it readable: chmod a+r $programs/owner-only.sh"
run_as "$user"
sleep 0.3
[ -e "$work/shared/record" ] && fail "owner-only script as $user: it started"
status=$(run_check)
[ "$status" = 0 ] || fail "owner-only script as root: tiltrun-check exit status $status"
# A compiled program it may only execute does start.
cp "$compiled" "$programs/owner-only-program"
chmod 711 "$programs/owner-only-program"
printf '[portrait]\nexec=%s|x\n' "$programs/owner-only-program" >"$settings"
status=$(run_check "$user")
[ "$status" = 0 ] || fail "owner-only program as $user: tiltrun-check exit status $status"
expect_check_line "owner-only program as $user" "Note: this user may execute it but not read it: \
a compiled program starts so, a script does not, as its interpreter cannot read it either"
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups "$programs/owner-only-program" ||
    fail "owner-only program as $user: the kernel did not start it"

finish
