#!/usr/bin/env bash
# Installs the build into a staging directory and checks what lands where,
# builds the .deb, and, as root, installs and removes it with dpkg.
set -euo pipefail

build=$(realpath "$1")
work=$(mktemp -d /tmp/tiltrun-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

installed_files=(
    usr/bin/tiltrun
    usr/bin/tiltrun-check
    usr/share/man/man1/tiltrun.1
    usr/share/man/man1/tiltrun-check.1
    usr/share/doc/tiltrun/tiltrun.ini
    usr/share/doc/tiltrun/tiltrun.desktop
)

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
for file in "${installed_files[@]}"; do
    [ -f "$work/stage/$file" ] || fail "not installed: /$file"
done
for page in tiltrun tiltrun-check; do
    warnings=$(cd "$work/stage/usr/share/man" && man --warnings -l "man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page $page.1: $warnings"
done

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb="$work/tiltrun_0.12.0.3_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    fail "no package named $(basename "$deb"): $(ls "$work")"
else
    # tiltrun links only libc; the X11 libraries are built in. GIO and
    # libwayland-client are loaded when needed, so they are recommended.
    depends=$(dpkg-deb -f "$deb" Depends)
    [[ "$depends" == *libc6* ]] || fail "Depends lacks libc6: $depends"
    for library in libxcb1 libxcb-randr0 libwayland-client0 libglib2.0-0; do
        [[ "$depends" == *"$library"* ]] && fail "Depends names $library: $depends"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    for library in libglib2.0-0 libwayland-client0; do
        [[ "$recommends" == *"$library"* ]] || fail "Recommends lacks $library: $recommends"
    done
    needed=$(objdump -p "$work/stage/usr/bin/tiltrun" |
        awk '$1 == "NEEDED" && $2 !~ /^ld-linux/ { print $2 }')
    [ "$needed" = libc.so.6 ] || fail "tiltrun needs more than libc: $needed"
    if [ "$(id -u)" != 0 ]; then
        echo "SKIPPED: installing the package with dpkg needs root" >&2
    elif dpkg-query -W tiltrun >/dev/null 2>&1; then
        echo "SKIPPED: a tiltrun package is installed already" >&2
    else
        dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
        /usr/bin/tiltrun-check --version | grep -qx "tiltrun-check 0.12.0.3" ||
            fail "the installed tiltrun-check does not run"
        # A normal user's first run writes the user's settings file.
        if command -v setpriv >/dev/null && id -u nobody >/dev/null 2>&1; then
            chmod 755 "$work"
            mkdir -m 700 "$work/home"
            chown nobody "$work/home"
            env -u XDG_CONFIG_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" \
                setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/tiltrun ||
                fail "the installed tiltrun failed as nobody"
            [ -f "$work/home/.config/tiltrun/tiltrun.ini" ] ||
                fail "a normal user's first run wrote no settings file"
            [ -e /usr/bin/tiltrun.ini ] && fail "the first run wrote beside the executable"
        fi
        for file in "${installed_files[@]}"; do
            [ -f "/$file" ] || fail "the package did not install /$file"
        done
        dpkg -r tiltrun >/dev/null || fail "dpkg -r failed"
        for file in "${installed_files[@]}"; do
            [ -e "/$file" ] && fail "left after removal: /$file"
        done
        dpkg-query -W tiltrun >/dev/null 2>&1 && fail "the package is still registered"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "install and package checks passed"
