#!/usr/bin/env bash
# The built launcher's first run: with no settings file it writes the six
# default lines through its side files and opens nothing, and it never
# replaces a settings file that exists.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"

trap 'umount "$work/full" 2>/dev/null || true; cleanup' EXIT
unset DISPLAY
defaults=$'[landscape]\nexec=\n\n[portrait]\nexec=\n\n'

# Expects the directory to hold exactly the files named.
expect_files() {
    local directory=$1
    shift
    local actual expected
    actual=$(cd "$directory" && ls -A | sort)
    expected=$(printf '%s\n' "$@" | sort)
    [ "$actual" = "$expected" ] || fail "$directory holds: $(echo $actual)"
}

# Without arguments, into the user's settings directory, made for it, and
# twice: the second run changes nothing.
mkdir -p "$work/app"
cp "$tiltrun" "$work/app/tiltrun"
tiltrun="$work/app/tiltrun"
user_settings="$XDG_CONFIG_HOME/tiltrun/tiltrun.ini"
run_quietly
expect_bytes "$user_settings" "$defaults"
expect_files "$work/app" tiltrun
expect_files "$XDG_CONFIG_HOME/tiltrun" tiltrun.ini
[ "$(stat -c %a "$XDG_CONFIG_HOME/tiltrun")" = 700 ] || fail "the settings directory is not 0700"
before=$(stat -c '%i %Y.%y' "$user_settings")
sleep 0.01
run_quietly
expect_nothing "second run"
[ "$(stat -c '%i %Y.%y' "$user_settings")" = "$before" ] || fail "the second run rewrote the file"

# The modes do not follow the umask: under 222 the directories are still
# the owner's to write in, so that the file is written; under 000 the file
# of commands is still writable by its owner alone.
for mask in 222 000; do
    export HOME="$work/umask-$mask" XDG_CONFIG_HOME="$work/umask-$mask/.config"
    mkdir -p "$HOME"
    umask "$mask"
    run_quietly
    umask 022
    expect_bytes "$XDG_CONFIG_HOME/tiltrun/tiltrun.ini" "$defaults"
    for directory in "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/tiltrun"; do
        [ "$(stat -c %a "$directory")" = 700 ] || fail "umask $mask: $directory is not 0700"
    done
    mode=$(stat -c %a "$XDG_CONFIG_HOME/tiltrun/tiltrun.ini")
    [ $((8#$mode & 8#022)) = 0 ] || fail "umask $mask: the settings file has mode $mode"
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

# Filled in by the user, the command is launched.
printf '[landscape]\nexec=\n\n[portrait]\nexec=tiltrun-recorder|filled in\n' >"$user_settings"
run_quietly
expect_launch "filled in" filled in

# Under a path given as arguments, blanks and all.
mkdir -p "$work/my settings"
run_quietly "$work/my settings/first" "run.ini"
expect_bytes "$work/my settings/first run.ini" "$defaults"
expect_files "$work/my settings" "first run.ini"
expect_nothing "first run"

# Side files of an earlier run, and no settings file: an earlier ".tmp" may
# hold the user's old settings and is kept; a ".save" is replaced.
for side in tmp save; do
    mkdir -p "$work/$side"
    printf 'earlier\n' >"$work/$side/s.ini.$side"
    run_quietly "$work/$side/s.ini"
    expect_bytes "$work/$side/s.ini" "$defaults"
done
expect_files "$work/tmp" s.ini s.ini.tmp
expect_bytes "$work/tmp/s.ini.tmp" $'earlier\n'
expect_files "$work/save" s.ini

# A link or FIFO planted at ".save" is never followed: its target stays as
# it was, and the first run neither hangs nor writes through it.
for planted in link fifo; do
    mkdir -p "$work/planted-$planted"
    printf 'victim\n' >"$work/victim-$planted"
    if [ "$planted" = link ]; then
        ln -s "$work/victim-$planted" "$work/planted-$planted/s.ini.save"
    else
        mkfifo "$work/planted-$planted/s.ini.save"
    fi
    run_quietly "$work/planted-$planted/s.ini"
    expect_bytes "$work/victim-$planted" $'victim\n'
    expect_bytes "$work/planted-$planted/s.ini" "$defaults"
    [ -L "$work/planted-$planted/s.ini" ] && fail "the settings path became a link"
    expect_files "$work/planted-$planted" s.ini
done

# First runs at once on the same missing path: exactly one settings file,
# holding the defaults, and no side files.
race() { # trials, runs at once
    local trial run
    for trial in $(seq "$1"); do
        rm -rf "$work/race"
        mkdir "$work/race"
        for run in $(seq "$2"); do
            timeout 10 "$tiltrun" "$work/race/s.ini" &
        done
        wait
        expect_files "$work/race" s.ini
        expect_bytes "$work/race/s.ini" "$defaults"
    done
}
race 30 2
race 5 20

# Where nothing can be created, nothing is, on every run.
mkdir -p "$work/taken/s.ini.save"
for _ in 1 2; do
    run_quietly "$work/taken/s.ini"
    expect_files "$work/taken" s.ini.save
    run_quietly "$work/missing/s.ini"
    [ -e "$work/missing" ] && fail "a missing directory was created"
done

# A file that exists is never replaced by the defaults.
mkdir -p "$work/existing"
: >"$work/existing/empty.ini"
printf '[landscape]\nexec=tiltrun-recorder|wide\n' >"$work/existing/landscape.ini"
for name in empty.ini landscape.ini; do
    cp "$work/existing/$name" "$work/expected"
    run_quietly "$work/existing/$name"
    cmp -s "$work/existing/$name" "$work/expected" || fail "$name was changed"
done
expect_files "$work/existing" empty.ini landscape.ini
expect_nothing "portrait command missing"

# What is not a file is not read and never replaced, and nothing waits or
# grows without bound: a FIFO nobody writes reads as empty, one that is
# written to is read to its end, and a device is unreadable. Each run ends
# within run_quietly's five seconds, in 64 MiB of address space.
run_limited() {
    rm -f "$work/record"
    local status=0
    RECORD="$work/record" timeout 5 prlimit --as=$((64 << 20)) -- "$tiltrun" "$1" \
        >"$work/output" 2>&1 || status=$?
    [ "$status" = 0 ] || fail "exit code $status for: $1"
    [ -s "$work/output" ] && fail "output for: $1: $(cat "$work/output")"
    return 0
}
mkdir -p "$work/hostile"
mkfifo "$work/hostile/fifo.ini"
for path in "$work/hostile/fifo.ini" /dev/zero /dev/null "$work/hostile"; do
    run_limited "$path"
    expect_nothing "hostile path $path"
done
rm "$work/hostile/fifo.ini"
expect_files "$work/hostile"
run_limited <(printf '[portrait]\nexec=tiltrun-recorder|from a pipe\n')
expect_launch "written FIFO" from a pipe

# On a full file system the first run leaves no empty ".save" behind.
if mkdir -p "$work/full" && mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
    head -c 1M /dev/zero >"$work/full/filler" 2>/dev/null || true
    run_quietly "$work/full/s.ini"
    expect_files "$work/full" filler
    umount "$work/full"
else
    echo "SKIPPED: the full file system case needs to mount a tmpfs" >&2
fi

# A settings file the user cannot read, in a directory where the user could
# write its side files, must stay untouched. Permission bits refuse nothing
# to root, so this runs as an unprivileged user.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id -u nobody >/dev/null 2>&1; then
    chmod 755 "$work" "$work/app" "$work/bin"
    mkdir -m 777 "$work/unreadable"
    printf '[portrait]\nexec=tiltrun-recorder|mine\n' >"$work/unreadable/s.ini"
    chmod 600 "$work/unreadable/s.ini"
    status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$tiltrun" "$work/unreadable/s.ini" || status=$?
    [ "$status" = 0 ] || fail "exit code $status for an unreadable file"
    expect_files "$work/unreadable" s.ini
    expect_bytes "$work/unreadable/s.ini" $'[portrait]\nexec=tiltrun-recorder|mine\n'
else
    echo "SKIPPED: the unreadable-file case needs root, setpriv and the user nobody" >&2
fi

finish
