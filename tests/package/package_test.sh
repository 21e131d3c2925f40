#!/usr/bin/env bash
# Installs the build into a staging directory and checks what lands where,
# builds the .deb, and, as root, installs and removes it with dpkg.
set -euo pipefail

source "$(dirname "$0")/package_lib.sh"
installed_files=(
    usr/bin/tiltrun
    usr/bin/tiltrun-check
    usr/libexec/tiltrun/tiltrun-open
    usr/share/lintian/overrides/tiltrun
    usr/share/man/man1/tiltrun.1.gz
    usr/share/man/man1/tiltrun-check.1.gz
    usr/share/doc/tiltrun/changelog.gz
    usr/share/doc/tiltrun/copyright
    usr/share/doc/tiltrun/tiltrun.ini
    usr/share/applications/org.tiltrun.tiltrun.desktop
    usr/share/metainfo/org.tiltrun.tiltrun.metainfo.xml
    usr/share/bash-completion/completions/tiltrun
    usr/share/bash-completion/completions/tiltrun-check
)

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
for file in "${installed_files[@]}"; do
    [ -f "$work/stage/$file" ] || fail "not installed: /$file"
done
[ "$(readlink "$work/stage/usr/share/man/man1/tiltrun-check.1.gz")" = tiltrun.1.gz ] ||
    fail "tiltrun-check's man page is not a link to tiltrun's"
warnings=$(man --warnings -l "$work/stage/usr/share/man/man1/tiltrun.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page: $warnings"

# Each library linked in from a static archive has its notice in copyright,
# word for word as Debian ships it with the archive.
words() { tr -s ' \t\n' '\n' | grep -vx '\.' | tr '\n' ' '; }
copyright=$(words <"$work/stage/usr/share/doc/tiltrun/copyright")
for archive in $(sed -n 's/^static_[^:]*:FILEPATH=//p' "$build/CMakeCache.txt"); do
    package=$(dpkg -S "$archive" | cut -d: -f1)
    notice=$(sed -n '/^Permission/,/prior written/p' "/usr/share/doc/$package/copyright" | words)
    [ -n "$notice" ] && [[ "$copyright" == *"$notice"* ]] ||
        fail "copyright lacks the notice of $package, linked in from $archive"
done

# The menu entry and the software centres' data validate without a message.
desktop_entry=$work/stage/usr/share/applications/org.tiltrun.tiltrun.desktop
messages=$(desktop-file-validate "$desktop_entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$messages" ] || fail "desktop-file-validate: $messages"
grep -qxF Exec=tiltrun "$desktop_entry" || fail "the desktop entry does not run tiltrun"
messages=$(appstreamcli validate-tree --no-net --pedantic "$work/stage" 2>&1) ||
    fail "appstreamcli failed: $messages"
if grep -qE '^ *[IWEP]:' <<<"$messages"; then
    fail "appstreamcli: $messages"
fi

# Completion, loaded the way bash-completion loads it: an option for a word
# with a dash, else directories and settings files.
mkdir -p "$work/completed/folder"
touch "$work/completed/reader.ini" "$work/completed/notes.txt"
expect_completion() { # program, expected, words after the program (the last one completed)
    local program=$1 expected=$2 got
    shift 2
    got=$(cd "$work/completed" &&
        XDG_DATA_DIRS="$work/stage/usr/share" BASH_COMPLETION_USER_DIR=/nonexistent LC_ALL=C \
            timeout 10 bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            __load_completion "$1" || exit 1
            COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
            function=$(complete -p "$1" | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
            "$function" "$1" "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' completion "$program" "$@") ||
        got="(no completion)"
    [ "$got" = "$expected" ] || fail "completing $program $*: [$got], not [$expected]"
}
for program in tiltrun tiltrun-check; do
    expect_completion "$program" "--version " --v
    expect_completion "$program" "-- --help --version -h " -
    expect_completion "$program" "folder reader.ini " ""
    expect_completion "$program" "reader.ini " r
    expect_completion "$program" " " reader.ini -
done

deb="$work/tiltrun_${version}_$(dpkg --print-architecture).deb"
if make_package DEB "$(basename "$deb")"; then
    # tiltrun is static; tiltrun-open and tiltrun-check link GIO, with the
    # C++ runtime built in. The X11 libraries are built in and Wayland is
    # spoken directly.
    depends=$(dpkg-deb -f "$deb" Depends)
    packages=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends" | sort | tr '\n' ' ')
    [ "$packages" = "libc6 libglib2.0-0 " ] || fail "Depends is not libc6 and libglib2.0-0: $depends"
    # Debian's checks: no lintian error or warning, and the hardening on.
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian: $(cat "$work/lintian.log")"
    dpkg-deb -x "$deb" "$work/unpacked"
    hardening-check --nocfprotection "$work/unpacked/usr/bin/tiltrun-check" >"$work/hardening.log" ||
        fail "hardening-check: $(cat "$work/hardening.log")"
    # Every call tiltrun-open makes that could be fortified is proven in
    # bounds, so hardening-check finds none to count: its flags are checked
    # with tiltrun's below.
    hardening-check --nocfprotection --nofortify "$work/unpacked/usr/libexec/tiltrun/tiltrun-open" \
        >"$work/hardening.log" || fail "hardening-check: $(cat "$work/hardening.log")"
    # hardening-check reads dynamic symbols, which a static PIE has none of:
    # tiltrun's ELF headers tell PIE, RELRO and immediate binding, and the
    # build's flags the stack protector and fortified calls.
    static=$work/unpacked/usr/bin/tiltrun
    readelf -hW "$static" | grep -qE 'Type: +DYN' || fail "tiltrun is not a PIE"
    readelf -lW "$static" | grep -q INTERP && fail "tiltrun asks for the dynamic loader"
    readelf -lW "$static" | grep -q GNU_RELRO || fail "tiltrun has no RELRO segment"
    readelf -dW "$static" | grep -qw BIND_NOW || fail "tiltrun does not bind now"
    readelf -dW "$static" | grep -q NEEDED && fail "tiltrun needs a shared library"
    python3 - "$build/compile_commands.json" <<'FLAGS' || fail "tiltrun's sources lack hardening"
import json, sys
sources = [entry for entry in json.load(open(sys.argv[1]))
           if "/tests/" not in entry["file"] and "/bench/" not in entry["file"]]
for entry in sources:
    flags = entry["command"].split()
    missing = [flag for flag in ("-fstack-protector-strong", "-D_FORTIFY_SOURCE=2")
               if flag not in flags]
    # Calls are fortified only when optimized.
    if not any(flag.startswith("-O") and flag != "-O0" for flag in flags):
        missing.append("-O")
    if missing:
        sys.exit(f"{entry['file']} is compiled without {' '.join(missing)}")
if not any(entry["file"].endswith("programs/posix_main.cpp") for entry in sources):
    sys.exit("no compile command for tiltrun's main")
FLAGS
    if [ "$(id -u)" != 0 ]; then
        echo "SKIPPED: installing the package with dpkg needs root" >&2
    elif dpkg-query -W tiltrun >/dev/null 2>&1; then
        echo "SKIPPED: a tiltrun package is installed already" >&2
    else
        dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
        /usr/bin/tiltrun-check --version | grep -qxF "tiltrun-check $version" ||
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

finish "install and package"
