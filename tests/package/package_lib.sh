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

finish() { # what passed
    [ "$failures" -eq 0 ] || exit 1
    echo "$1 checks passed"
}
