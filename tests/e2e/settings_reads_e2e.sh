#!/usr/bin/env bash
# Reading the settings with bounds, in time and in memory: a FIFO whose
# writer keeps it open, devices, and a line of 100 MB. Each case ends in
# time with the exit code expected and no output, writes nothing, and opens
# only what it should.
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
check=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY

# One case, which may run in the background next to the others, in a
# directory of its own that holds the settings in settings/; its failures
# go to failures there.
#   bounded_case NAME PROGRAM EXPECTED-STATUS CASE-DIRECTORY PATH
# PROGRAM reads the settings at PATH; the case fails unless it ends within
# 3 s with EXPECTED-STATUS, prints nothing but the report of a FIFO read too
# late, leaves settings/ as it was and starts nothing.
bounded_case() {
    local name=$1 program=$2 expected=$3 dir=$4 path=$5 status=0 started elapsed
    ls -A "$dir/settings" >"$dir/before"
    started=$(date +%s%N)
    RECORD="$dir/record" timeout 5 "$program" "$path" >"$dir/output" 2>&1 3>&- || status=$?
    elapsed=$((($(date +%s%N) - started) / 1000000))
    {
        [ "$elapsed" -lt 3000 ] || echo "$name: took $elapsed ms"
        [ "$status" = "$expected" ] || echo "$name: exit code $status"
        if [ "$program" = "$tiltrun" ]; then
            [ -s "$dir/output" ] && echo "$name: printed $(head -c 300 "$dir/output")"
        elif ! grep -qx '  is a FIFO whose end did not come within 2 s: tiltrun takes nothing from it' \
            "$dir/output"; then
            echo "$name: reported $(head -c 300 "$dir/output")"
        fi
        ls -A "$dir/settings" | cmp -s - "$dir/before" || echo "$name: left $(ls -A "$dir/settings")"
        sleep 0.3
        [ -e "$dir/record" ] && echo "$name: opened $(tr '\0\n' '| ' <"$dir/record")"
    } >>"$dir/failures"
    return 0
}

# A FIFO that the case itself holds open for writing, so that a writer is
# there before the program opens it; the program is given no copy.
#   fifo_case NAME PROGRAM EXPECTED-STATUS [WRITER-COMMAND]
fifo_case() {
    local name=$1 program=$2 expected=$3 writer=${4:-} case_dir writer_pid=
    case_dir="$work/cases/$name"
    mkdir -p "$case_dir/settings"
    mkfifo "$case_dir/settings/fifo.ini"
    exec 3<>"$case_dir/settings/fifo.ini"
    if [ -n "$writer" ]; then
        bash -c "$writer" >&3 &
        writer_pid=$!
    fi
    bounded_case "$name" "$program" "$expected" "$case_dir" "$case_dir/settings/fifo.ini"
    [ -n "$writer_pid" ] && kill "$writer_pid"
    exec 3>&-
}

# A command at once, then a comment every 100 ms, never ending.
dripping='printf "[portrait]\nexec=tiltrun-recorder|late\n"; while sleep 0.1; do printf "#\n"; done'
mkdir -p "$work/cases"
pids=()
fifo_case silent-fifo "$tiltrun" 0 &
pids+=($!)
fifo_case dripping-fifo "$tiltrun" 0 "$dripping" &
pids+=($!)
fifo_case silent-fifo-check "$check" 1 &
pids+=($!)
fifo_case dripping-fifo-check "$check" 1 "$dripping" &
pids+=($!)
for pid in "${pids[@]}"; do
    wait "$pid" || fail "a case's script failed"
done

# Devices are looked at without being opened: opening one can rewind a
# tape or arm a watchdog. Only an O_PATH open may name them.
devices="$work/cases/devices"
mkdir -p "$devices/settings"
ln -s /dev/zero "$devices/settings/link-to-zero.ini"
for path in /dev/zero "$devices/settings/link-to-zero.ini"; do
    bounded_case "device $path" "$tiltrun" 0 "$devices" "$path"
    if ! strace -o /dev/null true 2>/dev/null; then
        echo "SKIPPED: strace cannot trace here, so what opens $path is not seen" >&2
        continue
    fi
    strace -f -qq -e trace=open,openat,openat2 -o "$work/opens" \
        "$tiltrun" "$path" >"$work/output" 2>&1 || fail "strace $path: $(cat "$work/output")"
    grep -q "\"$path\", O_RDONLY|O_CLOEXEC|O_PATH" "$work/opens" ||
        fail "$path: never looked at: $(cat "$work/opens")"
    if grep "\"$path\"\|/proc/self/fd/" "$work/opens" | grep -v O_PATH; then
        fail "$path: opened for reading"
    fi
done
# The cases' failures, a line each, counted by this shell itself: a loop at
# the end of a pipeline would count them in a subshell, and lose them.
for failures_file in "$work/cases"/*/failures; do
    [ -f "$failures_file" ] || continue
    while read -r line; do
        fail "$line"
    done <"$failures_file"
done

# A FIFO whose writer ends it is read as a file is.
run_quietly <(printf '[portrait]\nexec=tiltrun-recorder|from a pipe\n')
expect_launch "FIFO ended by its writer" from a pipe

# A line of 100 MB, in 64 MiB of address space: nothing comes from it.
long_line="$work/long-line.ini"
{
    printf '[portrait]\nexec=tiltrun-recorder|'
    head -c 100000000 /dev/zero | tr '\0' x
    printf '\n'
} >"$long_line"
rm -f "$work/record"
status=0
RECORD="$work/record" timeout 10 prlimit --as=$((64 << 20)) -- "$tiltrun" "$long_line" \
    >"$work/output" 2>&1 || status=$?
[ "$status" = 0 ] || fail "100 MB line in 64 MiB: exit code $status"
[ -s "$work/output" ] && fail "100 MB line in 64 MiB: printed $(head -c 300 "$work/output")"
expect_nothing "100 MB line holding a command"

# Followed by a command, which opens, in at most 16 MiB; tiltrun-check
# names the line and stays as small.
printf 'exec=tiltrun-recorder|after\n' >>"$long_line"
rm -f "$work/record"
peak=$(RECORD="$work/record" peak_kib "$tiltrun" "$long_line")
expect_launch "command after a 100 MB line" after
[ "$peak" -le 16384 ] || fail "command after a 100 MB line: peak memory $peak KiB"
status=0
timeout 10 "$check" "$long_line" >"$work/output" 2>&1 || status=$?
[ "$status" = 0 ] || fail "tiltrun-check on a 100 MB line: exit code $status"
grep -q '^  line 2 is longer than 65536 bytes: tiltrun takes nothing from it$' "$work/output" ||
    fail "tiltrun-check on a 100 MB line: $(head -c 500 "$work/output")"
peak=$(peak_kib "$check" "$long_line")
[ "$peak" -le 16384 ] || fail "tiltrun-check on a 100 MB line: peak memory $peak KiB"

# A million sections: more of a model than 64 MiB of address space holds.
# tiltrun-check says so in one line; tiltrun, which keeps no model, opens
# the command.
many="$work/many-sections.ini"
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "[s%d]\nk=v\n", i
             printf "[portrait]\nexec=tiltrun-recorder|many\n" }' >"$many"
status=0
timeout 10 prlimit --as=$((64 << 20)) -- "$check" "$many" >"$work/output" 2>"$work/errors" ||
    status=$?
[ "$status" = 1 ] || fail "tiltrun-check on a million sections in 64 MiB: exit code $status"
[ "$(cat "$work/errors")" = "tiltrun-check: not enough memory to load the settings file" ] ||
    fail "tiltrun-check on a million sections in 64 MiB: printed $(head -c 300 "$work/errors")"
[ -s "$work/output" ] && fail "tiltrun-check on a million sections in 64 MiB: $(head -c 300 "$work/output")"
run_quietly "$many"
expect_launch "a million sections" many

finish
