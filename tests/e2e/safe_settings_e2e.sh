#!/usr/bin/env bash
# Settings as a normal user sees them: a first run under a umask that takes
# the owner's own rights still leaves a private directory and a file the next
# run reads. As root the test runs as a user of its own, "tenant", in a
# private mount namespace whose /etc/passwd and /etc/group are bind-mounted
# copies; the machine's own files are never changed.
set -euo pipefail
if [ "$(id -u)" = 0 ] && [ -z "${TILTRUN_PRIVATE_ETC:-}" ]; then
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
as_root=false
if [ "$(id -u)" = 0 ]; then
    as_root=true
    tenant=$(unused_id 61000)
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
else
    tenant=$(id -u)
fi

# The user's own home, which a run as the user can write in.
new_home() { # name
    home="$work/$1"
    mkdir -m 755 "$home"
    $as_root && chown "$tenant:$tenant" "$home"
    return 0
}

# Runs a command as the tenant, with the umask given, its home and a record
# of its own; the output goes to $work/output and the status to $status.
as_tenant() { # umask, command...
    local mask=$1
    shift
    local user=()
    $as_root && user=(setpriv --reuid="$tenant" --regid="$tenant" --clear-groups)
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

finish
