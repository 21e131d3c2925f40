# Shared by the package scripts: the build directory given as $1, a private
# work directory, and failures counted and told at the end. Source it.

build=$(realpath "$1")
work=$(mktemp -d /tmp/tiltrun-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

version=${TILTRUN_VERSION:?the test is run by ctest, which sets TILTRUN_VERSION}

# Builds the package of the cpack generator given into the work directory;
# true when it came out under the file name given there.
make_package() { # generator, file name
    (cd "$work" && cpack -G "$1" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    [ -f "$work/$2" ] && return 0
    fail "no package named $2: $(ls "$work")"
    return 1
}

finish() { # what passed
    [ "$failures" -eq 0 ] || exit 1
    echo "$1 checks passed"
}
