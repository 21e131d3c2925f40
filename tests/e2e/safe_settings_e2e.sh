#!/usr/bin/env bash
# Settings as a normal user sees them: a first run under a umask that takes
# the owner's own rights still leaves a private directory and a file the next
# run reads; and a settings file that another user could change opens
# nothing, while tiltrun-check names who could and a fix that works. As root
# the test runs as a user of its own, "tenant", beside "visitor" and a group
# "team" of both, in a private mount namespace whose /etc/passwd and
# /etc/group are bind-mounted copies; the machine's own files are never
# changed.
set -euo pipefail
if [ "$(id -u)" = 0 ] && [ -z "${TILTRUN_PRIVATE_ETC:-}" ] && unshare --mount true 2>/dev/null; then
    exec env TILTRUN_PRIVATE_ETC=1 unshare --mount --propagation private -- "$0" "$@"
fi
source "$(dirname "$0")/e2e_lib.sh"
unset DISPLAY WAYLAND_DISPLAY
defaults=$'[landscape]\nexec=\n\n[portrait]\nexec=\n\n'

chmod 755 "$work" "$work/bin"
mkdir -m 755 "$work/app"
cp "$tiltrun" "$work/app/tiltrun"
cp "$(realpath "$2")" "$work/app/tiltrun-check"
tiltrun="$work/app/tiltrun"
check="$work/app/tiltrun-check"

# Users and groups of the test's own, in copies of the system's lists.
unused_id() { # the first id from this one on that neither list takes
    local id=$1
    while cut -d: -f3 /etc/passwd /etc/group | grep -qx "$id"; do
        id=$((id + 1))
    done
    echo "$id"
}
# As root, every run is a normal user's: the tenant where the lists are
# private, else nobody.
as_root=false
private_etc=false
if [ "$(id -u)" = 0 ] && [ -n "${TILTRUN_PRIVATE_ETC:-}" ]; then
    as_root=true
    private_etc=true
    tenant=$(unused_id 61000)
    tenant_group=$tenant
    visitor=$(unused_id $((tenant + 1)))
    team=$(unused_id $((visitor + 1)))
    mkdir -m 755 "$work/etc"
    { cat /etc/passwd
      echo "tenant:x:$tenant:$tenant::/nonexistent:/usr/sbin/nologin"
      echo "visitor:x:$visitor:$visitor::/nonexistent:/usr/sbin/nologin"; } >"$work/etc/passwd"
    { cat /etc/group
      echo "tenant:x:$tenant:"
      echo "visitor:x:$visitor:"
      echo "team:x:$team:tenant,visitor"; } >"$work/etc/group"
    chmod 644 "$work/etc/passwd" "$work/etc/group"
    mount --bind "$work/etc/passwd" /etc/passwd
    mount --bind "$work/etc/group" /etc/group
elif [ "$(id -u)" = 0 ]; then
    as_root=true
    tenant=$(id -u nobody)
    tenant_group=$(id -g nobody)
else
    tenant=$(id -u)
    tenant_group=$(id -g)
fi

# The user's own home, which a run as the user can write in.
new_home() { # name
    home="$work/$1"
    mkdir -m 755 "$home"
    $as_root && chown "$tenant:$tenant_group" "$home"
    return 0
}

# Runs a command as the tenant, with the umask given, its home and a record
# of its own; the output goes to $work/output and the status to $status.
as_tenant() { # umask, command...
    local mask=$1
    shift
    local user=()
    $as_root && user=(setpriv --reuid="$tenant" --regid="$tenant_group" --clear-groups)
    rm -f "$home/record"
    status=0
    timeout 10 "${user[@]}" env HOME="$home" XDG_CONFIG_HOME= RECORD="$home/record" \
        bash -c 'umask "$1"; shift; exec "$@"' _ "$mask" "$@" >"$work/output" 2>&1 || status=$?
}

expect_output() { # what, text the output must hold
    grep -qF -- "$2" "$work/output" || fail "$1: no \"$2\" in: $(cat "$work/output")"
}

expect_recorded() { # what, arguments
    local name=$1
    shift
    if ! wait_until 5 -e "$home/record"; then
        fail "$name: nothing was launched"
    elif ! chmod u+r "$home/record"; then # written under the run's umask
        fail "$name: the record cannot be read"
    elif ! cmp -s "$home/record" <({ echo own-session; printf '%s\0' "$@"; }); then
        fail "$name: recorded $(tr '\0' '|' <"$home/record")"
    fi
}

# A first run under a umask that takes the owner's read bit makes ~/.config
# and its own directory at 0700, and writes a file its owner can read and
# write, that group and others cannot write. tiltrun-check foretells the
# write, and then sees the file; the next run, under the same umask, reads
# the command filled in.
for mask in 0444 0577 0777; do
    new_home "umask-$mask"
    config="$home/.config"
    as_tenant "$mask" "$check"
    expect_output "umask $mask, check before" "tiltrun would write the default settings there"
    expect_output "umask $mask, check before" "after making \"$config\" and \"$config/tiltrun\""
    as_tenant "$mask" "$tiltrun"
    [ "$status" = 0 ] || fail "umask $mask: exit code $status"
    [ -s "$work/output" ] && fail "umask $mask: output $(cat "$work/output")"
    for directory in "$config" "$config/tiltrun"; do
        [ "$(stat -c %a "$directory")" = 700 ] || fail "umask $mask: $directory has mode $(stat -c %a "$directory")"
    done
    settings="$config/tiltrun/tiltrun.ini"
    expect_bytes "$settings" "$defaults"
    mode=$(stat -c %a "$settings")
    [ $((8#$mode & 8#600)) = $((8#600)) ] && [ $((8#$mode & 8#133)) = 0 ] ||
        fail "umask $mask: the settings file has mode $mode"
    [ "$(stat -c %u "$settings")" = "$tenant" ] || fail "umask $mask: the file is not the user's"
    as_tenant "$mask" "$check"
    expect_output "umask $mask, check after" "loaded: 2 sections"
    as_tenant "$mask" bash -c 'printf "[portrait]\nexec=tiltrun-recorder|%s\n" "$1" >"$2"' _ "$mask" "$settings"
    as_tenant "$mask" "$tiltrun"
    expect_recorded "umask $mask, next run" "$mask"
done

expect_not_recorded() { # what
    sleep 0.3
    [ -e "$home/record" ] && fail "$1: launched $(tr '\0' '|' <"$home/record")"
    return 0
}

# Runs the fix each report gives, as root where it says so, until
# tiltrun-check finds the file safe; a fix that does not work fails.
carry_out_fixes() { # what
    local round fix
    for round in 1 2 3; do
        as_tenant 022 "$check"
        [ "$status" = 0 ] && return 0
        fix=$(sed -n 's/^Next: [^:]*: \(ch[a-z]* [^;]*\).*/\1/p' "$work/output")
        if [ -z "$fix" ]; then
            fail "$1: no fix in: $(cat "$work/output")"
            return 0
        fi
        if grep -q '^Next: as root, ' "$work/output"; then
            bash -c "$fix" || fail "$1: the fix failed: $fix"
        else
            as_tenant 022 bash -c "$fix"
            [ "$status" = 0 ] || fail "$1: the fix failed: $fix: $(cat "$work/output")"
        fi
    done
    fail "$1: still refused after three fixes: $(cat "$work/output")"
}

# The user's own settings file, which another user could change: tiltrun
# opens nothing, and leaves the file and what stands beside it as they were.
# tiltrun-check names the cause and exits 1; carried out as printed, its fix
# makes the command open.
expect_refused() { # what, text of the cause
    local settings="$home/.config/tiltrun/tiltrun.ini" before listing
    before=$(stat -L -c '%i %Y %a %u %g' "$settings"; sha256sum <"$settings")
    listing=$(ls -A "$(dirname "$settings")")
    as_tenant 022 "$tiltrun"
    [ "$status" = 0 ] || fail "$1: exit code $status"
    [ -s "$work/output" ] && fail "$1: output $(cat "$work/output")"
    expect_not_recorded "$1"
    [ "$(stat -L -c '%i %Y %a %u %g' "$settings"; sha256sum <"$settings")" = "$before" ] ||
        fail "$1: the settings file changed"
    [ "$(ls -A "$(dirname "$settings")")" = "$listing" ] ||
        fail "$1: beside the file now: $(ls -A "$(dirname "$settings")")"
    as_tenant 022 "$check"
    [ "$status" = 1 ] || fail "$1: tiltrun-check exit code $status"
    expect_output "$1" "$2"
    expect_output "$1" "Opens nothing: others can change the settings file"
    carry_out_fixes "$1"
    as_tenant 022 "$tiltrun"
    expect_recorded "$1, once mended" mended
}

# A home whose settings file names the recorder, written by the tenant.
settings_home() { # name
    new_home "$1"
    as_tenant 022 bash -c 'mkdir -p "$1" && printf "[portrait]\nexec=tiltrun-recorder|mended\n" >"$1/tiltrun.ini"' \
        _ "$home/.config/tiltrun"
    [ "$status" = 0 ] || fail "$1: could not write the settings: $(cat "$work/output")"
}

if $private_etc; then
    others_file="others can change it, so tiltrun opens none of its commands: \"$work"

    settings_home everyones-file
    chmod 666 "$home/.config/tiltrun/tiltrun.ini"
    expect_refused "a file at 0666" "$others_file/everyones-file/.config/tiltrun/tiltrun.ini\", owned by tenant with mode 0666: everyone can write it"

    settings_home visitors-file
    chown visitor "$home/.config/tiltrun/tiltrun.ini"
    expect_refused "another user's file" "owned by visitor with mode 0644: it is not yours, and visitor can change it"

    # A first run there still writes its defaults, which hold no command;
    # the next run refuses them.
    new_home everyones-directory
    as_tenant 022 mkdir -p "$home/.config/tiltrun"
    chmod 777 "$home/.config/tiltrun"
    as_tenant 022 "$tiltrun"
    expect_bytes "$home/.config/tiltrun/tiltrun.ini" "$defaults"
    as_tenant 022 bash -c 'printf "[portrait]\nexec=tiltrun-recorder|mended\n" >"$1"' _ "$home/.config/tiltrun/tiltrun.ini"
    expect_refused "a directory at 0777" "the directory \"$home/.config/tiltrun\", owned by tenant with mode 0777: everyone can write in it"

    settings_home shared-group
    chgrp team "$home/.config/tiltrun/tiltrun.ini"
    chmod 664 "$home/.config/tiltrun/tiltrun.ini"
    expect_refused "a file of a shared group" "group team can write it, and has other members: visitor"

    # An access list that lets another user write, which the mode shows
    # only as the group's bits; chmod go-w takes the write from its entries.
    settings_home listed-visitor
    if setfacl -m u:visitor:rw "$home/.config/tiltrun/tiltrun.ini" 2>/dev/null; then
        expect_refused "a file whose access list lets another user write" "owned by tenant with mode 0664: its access list lets others write it: visitor"
    else
        echo "SKIPPED: no access lists on $work's file system" >&2
    fi

    # A link to a file of another user's, in a directory of theirs.
    settings_home link-to-visitors
    mkdir -m 755 "$work/visitors"
    mv "$home/.config/tiltrun/tiltrun.ini" "$work/visitors/settings.ini"
    chown visitor "$work/visitors" "$work/visitors/settings.ini"
    ln -s "$work/visitors/settings.ini" "$home/.config/tiltrun/tiltrun.ini"
    expect_refused "a link to another user's file" "$others_file/visitors/settings.ini\", owned by visitor with mode 0644: it is not yours"

    # These open: the user's own file in a root-owned directory at 1777, a
    # root-owned system file, and a file writable by the user's private
    # group, in a directory that group can write too.
    new_home sticky
    mkdir -m 1777 "$work/shared"
    as_tenant 022 bash -c 'printf "[portrait]\nexec=tiltrun-recorder|sticky\n" >"$1"' _ "$work/shared/s.ini"
    as_tenant 022 "$tiltrun" "$work/shared/s.ini"
    expect_recorded "own file in a directory at 1777" sticky

    new_home system
    mkdir -p "$work/xdg/tiltrun"
    printf '[portrait]\nexec=tiltrun-recorder|system\n' >"$work/xdg/tiltrun/tiltrun.ini"
    as_tenant 022 "$tiltrun"
    expect_recorded "root's system file" system
    as_tenant 022 "$check"
    [ "$status" = 0 ] || fail "root's system file: tiltrun-check exit code $status: $(cat "$work/output")"
    rm -r "$work/xdg/tiltrun"

    settings_home private-group
    chmod 664 "$home/.config/tiltrun/tiltrun.ini"
    chmod 775 "$home/.config/tiltrun"
    as_tenant 022 "$tiltrun"
    expect_recorded "a file of the user's private group" mended
    as_tenant 022 "$check"
    [ "$status" = 0 ] || fail "the user's private group: tiltrun-check exit code $status: $(cat "$work/output")"
else
    echo "SKIPPED: files of other users and groups need root and a private mount namespace for /etc" >&2
fi

finish
