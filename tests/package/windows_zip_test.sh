#!/usr/bin/env bash
# Builds the Windows zip with cpack and checks what a Windows user unpacks:
# both programs, the readme and the licences, in Windows' line endings.
set -euo pipefail

source "$(dirname "$0")/package_lib.sh"
zip="$work/tiltrun-$version-win64.zip"
if make_package ZIP "$(basename "$zip")"; then
    unzip -q "$zip" -d "$work/unpacked"
    contents=$(cd "$work/unpacked" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
    [ "$contents" = "LICENSE.txt README.txt tiltrun-check.exe tiltrun.exe " ] ||
        fail "the zip holds: $contents"
    for text in README.txt LICENSE.txt; do
        file="$work/unpacked/$text"
        [ -f "$file" ] || continue
        lines=$(wc -l <"$file")
        [ "$(grep -c $'\r$' "$file")" = "$lines" ] || fail "$text has lines without CR LF"
        head -1 "$file" | grep -qF "Tiltrun $version" || fail "$text does not name the version"
    done
    # Tiltrun's licence, then the notices of the runtime mingw-w64 builds in.
    for notice in "Copyright (c) 2026 Tiltrun developers" "Permission is hereby granted" \
        "Copyright (c) 2009-2016 the mingw-w64 project" "Lucent Technologies" \
        "GCC RUNTIME LIBRARY EXCEPTION"; do
        grep -qF "$notice" "$work/unpacked/LICENSE.txt" || fail "LICENSE.txt lacks [$notice]"
    done
    for topic in tiltrun.ini "[landscape]" "exec=" tiltrun-check.exe; do
        grep -qF "$topic" "$work/unpacked/README.txt" || fail "README.txt does not tell of $topic"
    done
fi

finish "Windows zip"
