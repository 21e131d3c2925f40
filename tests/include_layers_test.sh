#!/usr/bin/env bash
# The layers, as the #include lines draw them: launcher/ and settings/, and
# every header they reach, include no backend (platform/posix, platform/win32)
# and no system header beyond the C++ standard library's; platform/ includes
# nothing above it (launcher/, settings/, programs/); tiltrun-check's
# describing files include no platform header at all.
# Usage: include_layers_test.sh SOURCE-DIRECTORY
#        include_layers_test.sh --fixture   (shows that each rule can fail)
set -euo pipefail

standard=" algorithm any array atomic bitset cassert cctype cerrno cfloat charconv chrono \
cinttypes climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg \
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution \
filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd iostream \
istream iterator limits list locale map memory memory_resource mutex new numeric optional \
ostream queue random ratio regex scoped_allocator set shared_mutex sstream stack stdexcept \
streambuf string string_view system_error thread tuple type_traits typeindex typeinfo \
unordered_map unordered_set utility valarray variant vector "

# Prints one line for each rule a file of the tree at $1 breaks; the
# status is 1 when there is any.
check_tree() {
    local root=$1 file line name problems=0
    local -A seen=() includer=()
    local -a queue=()
    while IFS= read -r file; do
        queue+=("${file#"$root"/}")
    done < <(find "$root/launcher" "$root/settings" -name '*.h' -o -name '*.cpp' | sort)
    # Everything launcher/ and settings/ reach through quoted includes.
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        [ -n "${seen[$file]:-}" ] && continue
        seen[$file]=1
        case $file in platform/posix/* | platform/win32/*)
            echo "$file: a backend, included by ${includer[$file]}"
            problems=1
            ;;
        esac
        while IFS= read -r line; do
            name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' \
                <<<"$line")
            if [[ $line =~ \< ]]; then
                if [[ $standard != *" $name "* ]]; then
                    echo "$file: <$name> is no standard C++ header"
                    problems=1
                fi
            elif [ -f "$root/$name" ]; then
                queue+=("$name")
                includer[$name]=${includer[$name]:-$file}
            else
                echo "$file: \"$name\" is not in the tree"
                problems=1
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$root/$file")
    done
    while IFS= read -r line; do
        line=$(cut -d: -f1,2 <<<"${line#"$root"/}")
        echo "$line: includes a layer above platform/"
        problems=1
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(launcher|settings|programs)/' \
        --include='*.h' --include='*.cpp' --include='*.c' "$root/platform" || true)
    # tiltrun-check's describing files write from the facts gathered in
    # check.cpp: they include no platform header, not even platform.h or
    # dry_run.h (check_main.cpp is the entry, not a describing file).
    while IFS= read -r line; do
        line=$(cut -d: -f1,2 <<<"${line#"$root"/}")
        echo "$line: a describing file includes a platform header"
        problems=1
    done < <(find "$root/launcher" -name 'check_*.cpp' ! -name check_main.cpp -o \
        -name check_describing.h | sort |
        xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/' || true)
    return "$problems"
}

if [ "${1:-}" != --fixture ]; then
    check_tree "$1"
    exit
fi

# A small tree that breaks each rule once, and names each break.
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture"/{launcher,settings,platform/posix}
printf '#include "platform/platform.h"\n#include <string>\n' >"$fixture/launcher/ok.cpp"
printf '#include "platform/posix/posix_deadline.h"\n' >"$fixture/launcher/backend.cpp"
printf '#include <vector>\n  #  include <unistd.h>\n#include "settings/gone.h"\n' \
    >"$fixture/settings/system.cpp"
printf '#include <poll.h>\n' >"$fixture/platform/posix/posix_deadline.h"
printf '#include <cstdint>\n#include <sys/types.h>\n' >"$fixture/platform/platform.h"
printf '#include "settings/settings_file.h"\n' >"$fixture/platform/posix/posix_files.cpp"
printf '#include "platform/platform.h"\n' | tee "$fixture/launcher/check_main.cpp" \
    >"$fixture/launcher/check_screen.cpp"
status=0
check_tree "$fixture" >"$fixture/report" || status=$?
expected="settings/system.cpp: \"settings/gone.h\" is not in the tree
platform/platform.h: <sys/types.h> is no standard C++ header
settings/system.cpp: <unistd.h> is no standard C++ header
platform/posix/posix_deadline.h: a backend, included by launcher/backend.cpp
platform/posix/posix_deadline.h: <poll.h> is no standard C++ header
platform/posix/posix_files.cpp:1: includes a layer above platform/
launcher/check_screen.cpp:1: a describing file includes a platform header"
if [ "$status" != 1 ] || [ "$(sort "$fixture/report")" != "$(sort <<<"$expected")" ]; then
    echo "the fixture's breaks, expected:"
    echo "$expected"
    echo "reported (status $status):"
    cat "$fixture/report"
    exit 1
fi
