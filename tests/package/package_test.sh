#!/usr/bin/env bash
# Installs the build into a staging directory and checks what lands where,
# builds the .deb, and, as root, installs and removes it with dpkg.
set -euo pipefail

source "$(dirname "$0")/package_lib.sh"
installed_files=(
    usr/bin/tiltrun
    usr/bin/tiltrun-check
    usr/libexec/tiltrun/tiltrun-open
    usr/share/man/man1/tiltrun.1.gz
    usr/share/man/man1/tiltrun-check.1.gz
    usr/share/doc/tiltrun/changelog.gz
    usr/share/doc/tiltrun/copyright
    usr/share/doc/tiltrun/tiltrun.ini
    usr/share/applications/org.tiltrun.tiltrun.desktop
    usr/share/icons/hicolor/scalable/apps/org.tiltrun.tiltrun.svg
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
# word for word as Debian ships it with the archive, and copyright names no
# library that is not built in: GCC's runtime always is, in part.
words() { tr -s ' \t\n' '\n' | grep -vx '\.' | tr '\n' ' '; }
copyright_file=$work/stage/usr/share/doc/tiltrun/copyright
copyright=$(words <"$copyright_file")
# The system's static archives on the programs' link lines (the Makefile
# generator's, as the presets use).
link_lines=$(cat "$build"/CMakeFiles/tiltrun{,-check,-open}.dir/link.txt) ||
    fail "the programs' link lines are missing"
archives=$(tr ' ' '\n' <<<"$link_lines" | grep '^/.*\.a$' | sort -u || true)
for archive in $archives; do
    package=$(dpkg -S "$archive" | cut -d: -f1)
    notice=$(sed -n '/^Permission/,/prior written/p' "/usr/share/doc/$package/copyright" | words)
    [ -n "$notice" ] && [[ "$copyright" == *"$notice"* ]] ||
        fail "copyright lacks the notice of $package, linked in from $archive"
done
for library in $(sed -n 's|^Files: \([^*]*\)/\*$|\1|p' "$copyright_file"); do
    [ "$library" = gcc ] || grep -q "/$library\.a$" <<<"$archives" ||
        fail "copyright carries the notice of $library, which is not linked in"
done
grep -qF "GCC RUNTIME LIBRARY EXCEPTION" "$copyright_file" || fail "copyright lacks GCC's exception"

# A distribution's own flags, as dpkg-buildflags gives them with all of its
# hardening: the build keeps their level of fortification, and compiles and
# links tiltrun without a warning.
source_dir=$(realpath "$(dirname "$0")/../..")
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if cmake -S "$source_dir" -B "$work/distribution" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >"$work/distribution.log" 2>&1 &&
    cmake --build "$work/distribution" -j"$(nproc)" --target tiltrun >>"$work/distribution.log" 2>&1; then
    if grep -qi warning "$work/distribution.log"; then
        fail "a build with dpkg-buildflags warns: $(grep -i -A3 warning "$work/distribution.log")"
    fi
    grep -qE -- '-D_FORTIFY_SOURCE=[0-9] .*-D_FORTIFY_SOURCE' "$work/distribution/compile_commands.json" &&
        fail "a build with dpkg-buildflags defines _FORTIFY_SOURCE twice"
else
    fail "a build with dpkg-buildflags failed: $(cat "$work/distribution.log")"
fi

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
# A software centre's catalog, as a distribution composes it from the
# installed tree, lists Tiltrun with its icon.
messages=$(appstreamcli compose --no-net --print-report=full --origin tiltrun \
    --result-root="$work/catalog" "$work/stage" 2>&1) || fail "appstreamcli compose failed: $messages"
if grep -qE '^ *[IWEP]:' <<<"$messages"; then
    fail "appstreamcli compose: $messages"
fi
catalog=$(zcat "$work/catalog/usr/share/swcatalog/xml/tiltrun.xml.gz" 2>/dev/null) || catalog=
grep -qF '<id>org.tiltrun.tiltrun</id>' <<<"$catalog" || fail "the catalog lacks Tiltrun: $catalog"
[ -f "$work/catalog/usr/share/swcatalog/icons/tiltrun/64x64/org.tiltrun.tiltrun.png" ] ||
    fail "the catalog has no 64 px icon"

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
    notify=
    [ "$program" = tiltrun-check ] && notify="--notify "
    expect_completion "$program" "--version " --v
    expect_completion "$program" "-- --help --landscape $notify--portrait --version -h " -
    expect_completion "$program" "-- --landscape $notify--portrait " --portrait -
    expect_completion "$program" "folder reader.ini " --portrait ""
    expect_completion "$program" "folder reader.ini " ""
    expect_completion "$program" "reader.ini " r
    expect_completion "$program" " " reader.ini -
done

deb="$work/tiltrun_${version}_$(dpkg --print-architecture).deb"
if make_package DEB "$(basename "$deb")"; then
    # tiltrun needs libc alone, what it speaks to display servers built in;
    # tiltrun-open and tiltrun-check link GIO. The C++ runtime is built in.
    depends=$(dpkg-deb -f "$deb" Depends)
    packages=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends" | sort | tr '\n' ' ')
    [ "$packages" = "libc6 libglib2.0-0 " ] || fail "Depends is not libc6 and libglib2.0-0: $depends"
    # Debian's checks: no lintian tag at all, of any level, and the hardening on.
    lintian --display-info --display-experimental --pedantic --show-overrides \
        --fail-on error,warning,info,pedantic,experimental,override --tag-display-limit 0 \
        "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
    if grep -qE '^[A-Z]: ' "$work/lintian.log"; then
        fail "lintian: $(cat "$work/lintian.log")"
    fi
    dpkg-deb -x "$deb" "$work/unpacked"
    for program in usr/bin/tiltrun usr/bin/tiltrun-check usr/libexec/tiltrun/tiltrun-open; do
        hardening-check --nocfprotection "$work/unpacked/$program" >"$work/hardening.log" ||
            fail "hardening-check: $(cat "$work/hardening.log")"
    done
    needed=$(readelf -dW "$work/unpacked/usr/bin/tiltrun" |
        sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -vx 'ld-linux-x86-64\.so\.2' | tr '\n' ' ')
    [ "$needed" = "libc.so.6 " ] || fail "tiltrun needs more than libc.so.6: $needed"
    # hardening-check counts a fortified call only where the compiler could
    # not prove a call in bounds: the build's flags show it for every source.
    python3 - "$build/compile_commands.json" <<'FLAGS' || fail "the programs' sources lack hardening"
import json, re, sys
sources = [entry for entry in json.load(open(sys.argv[1]))
           if "/tests/" not in entry["file"] and "/bench/" not in entry["file"]]
for entry in sources:
    flags = entry["command"].split()
    missing = []
    if "-fstack-protector-strong" not in flags:
        missing.append("-fstack-protector-strong")
    if not any(re.fullmatch(r"(-Wp,)?-D_FORTIFY_SOURCE=[23]", flag) for flag in flags):
        missing.append("-D_FORTIFY_SOURCE")
    # Calls are fortified only when optimized.
    if not any(flag.startswith("-O") and flag != "-O0" for flag in flags):
        missing.append("-O")
    if missing:
        sys.exit(f"{entry['file']} is compiled without {' '.join(missing)}")
for main in ("posix_main.cpp", "posix_check_main.cpp", "posix_open_main.cpp"):
    if not any(entry["file"].endswith("programs/" + main) for entry in sources):
        sys.exit(f"no compile command for {main}")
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
