#!/usr/bin/env bash
# X over TCP on a machine whose nsswitch.conf lists myhostname, as Debian's
# libnss-myhostname (and avahi's line) write it: host names that only
# myhostname answers, and localhost with an /etc/hosts that lacks it. The
# module comes from Debian's package, and it, nsswitch.conf and hosts are
# mounted in a private mount namespace only; the machine's files stay as
# they are.
set -euo pipefail

source "$(dirname "$0")/e2e_lib.sh"

# The module as Debian ships it. Without it the test cannot say anything,
# so a failed download fails it.
mkdir "$work/package"
if ! (cd "$work/package" && apt-get download libnss-myhostname) >"$work/download.log" 2>&1; then
    echo "FAIL: apt-get download libnss-myhostname failed: $(cat "$work/download.log")" >&2
    exit 1
fi
dpkg-deb -x "$work"/package/libnss-myhostname_*.deb "$work/module"
module=$(find "$work/module" -name libnss_myhostname.so.2 -print -quit)
if [ -z "$module" ]; then
    echo "FAIL: the package holds no libnss_myhostname.so.2" >&2
    exit 1
fi
# Where glibc looks for it: the package's own directory, under /.
libraries=${module%/*}
libraries=${libraries#"$work/module"}

printf 'passwd: files\ngroup: files\nhosts: files myhostname dns\n' >"$work/nsswitch.conf"
cp /etc/hosts "$work/hosts"
printf '127.0.1.1 tiltrun-test-host\n' >"$work/hosts-without-localhost"

# Runs a command with the module laid over the libraries' directory, and
# nsswitch.conf and the hosts file given mounted over the machine's.
cat >"$work/with-myhostname" <<'WRAPPER'
#!/bin/sh
set -e
hosts=$1
shift
mount -t overlay overlay -o "lowerdir=$MODULE_DIR:$LIBRARIES" "$LIBRARIES"
mount --bind "$NSSWITCH" /etc/nsswitch.conf
mount --bind "$hosts" /etc/hosts
exec "$@"
WRAPPER
chmod +x "$work/with-myhostname"
export MODULE_DIR=${module%/*} LIBRARIES=$libraries NSSWITCH=$work/nsswitch.conf
namespace=(unshare --mount)
[ "$(id -u)" = 0 ] || namespace=(unshare --map-root-user --mount)

# A landscape screen on TCP: a name that fails to resolve gives no screen,
# and so portrait.
start_more_xvfb "$work/tcp-display" 1280x800 -listen tcp -nolisten unix
display=$(cat "$work/tcp-display")
built_tiltrun=$tiltrun
printf '[landscape]\nexec=%s|landscape\n[portrait]\nexec=%s|portrait\n' "$recorder" "$recorder" \
    >"$work/settings.ini"

cases=(
    "localhost.localdomain hosts"
    "x.localhost hosts"
    "localhost hosts-without-localhost"
)
for case in "${cases[@]}"; do
    read -r host hosts <<<"$case"
    tiltrun="$work/tiltrun-$host"
    printf '#!/bin/sh\nexec %s %s %s %s "$@"\n' "${namespace[*]}" "$work/with-myhostname" \
        "$work/$hosts" "$built_tiltrun" >"$tiltrun"
    chmod +x "$tiltrun"
    DISPLAY="$host:$display" run_quietly "$work/settings.ini"
    expect_launch "DISPLAY=$host:$display with $hosts" landscape
done

finish
