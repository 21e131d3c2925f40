#!/usr/bin/env bash
# Measures loading the whole model (time by the file's shape), the launch's
# lookup (peak memory by the file's size, and time against grep) and
# start-up (tiltrun against /bin/true alone and against a shell script doing
# the same job with xrandr), and checks each figure against its bound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt) libbenchmark-dev xvfb hyperfine \
    x11-xserver-utils time
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTILTRUN_BENCHMARKS=ON -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build build/bench -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/tiltrun-bench-XXXXXX)
xvfb_pid=
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$work"' EXIT
failures=0
check() { # description, condition
    if awk "BEGIN { exit !($2) }"; then
        echo "  ok: $1"
    else
        echo "  FAIL: $1"
        failures=$((failures + 1))
    fi
}

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(uname -sr)"

echo
echo "Loading the whole model, as tiltrun-check does (the fastest of 9 repetitions):"
# Memory is kept between repetitions, as it is for the small files anyway,
# so that the large ones do not pay the kernel again for every repetition.
GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432 \
    build/bench/bench/load_benchmark --benchmark_repetitions=9 --benchmark_format=csv \
    2>/dev/null >"$work/load.csv"
fastest() { # benchmark name → its fastest time in ms
    awk -F, -v name="\"$1\"" '$1 == name { if (min == "" || $3 < min) min = $3 } END { print min }' \
        "$work/load.csv"
}
for name in LoadSections/1000 LoadSections/10000 LoadSections/100000 \
    LoadEntriesInOneSection/1000000; do
    printf '  %-34s %9.2f ms\n' "$name" "$(fastest "$name")"
done
ten_thousand=$(fastest LoadSections/10000)
hundred_thousand=$(fastest LoadSections/100000)
ratio=$(awk "BEGIN { printf \"%.1f\", $hundred_thousand / $ten_thousand }")
check "100,000 sections take $ratio times as long as 10,000 (at most 11)" "$ratio <= 11"

# Files of sections of twenty entries each, the command in the last one.
settings_of_size() { # megabytes → file
    awk -v megabytes="$1" 'BEGIN { limit = megabytes * 1000000; size = 0
        for (s = 0; size < limit; ++s) { line = sprintf("[section %d]\n", s); printf "%s", line
            size += length(line)
            for (e = 0; e < 20; ++e) { line = sprintf("key%d=value %d of section %d|--option\n", e, e, s)
                printf "%s", line; size += length(line) } }
        printf "[portrait]\nexec=/bin/true\n" }' >"$work/$1mb.ini"
}
echo
echo "The launch's lookup, no display (so portrait), the command in the last section:"
for megabytes in 0.001 20 200; do
    settings_of_size "$megabytes"
    (unset DISPLAY WAYLAND_DISPLAY; /usr/bin/time -v build/bench/tiltrun "$work/${megabytes}mb.ini") \
        2>"$work/time.txt"
    peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    check "peak memory with a $megabytes MB file: $peak_kib KiB (at most 8 MiB)" "$peak_kib <= 8192"
done
(unset DISPLAY WAYLAND_DISPLAY; hyperfine -N --warmup 3 --runs 20 --export-csv "$work/lookup.csv" \
    "build/bench/tiltrun $work/200mb.ini" "grep -m1 -A1 -xF [portrait] $work/200mb.ini" \
    >/dev/null 2>&1)
lookup_ms=$(awk -F, 'NR == 2 { printf "%.1f", $2 * 1000 }' "$work/lookup.csv")
grep_ms=$(awk -F, 'NR == 3 { printf "%.1f", $2 * 1000 }' "$work/lookup.csv")
against_grep=$(awk "BEGIN { printf \"%.2f\", $lookup_ms / $grep_ms }")
echo "  tiltrun on 200 MB: $lookup_ms ms; grep -m1 -A1 -xF finding the same line: $grep_ms ms"
check "tiltrun takes $against_grep times grep's time (at most 2)" "$against_grep <= 2"

echo
echo "Start-up on a private Xvfb, opening /bin/true:"
Xvfb -displayfd 3 -screen 0 640x480x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
printf '[landscape]\nexec=/bin/true\n[portrait]\nexec=/bin/true\n' >"$work/true.ini"
hyperfine -N --warmup 50 --runs 500 --export-csv "$work/startup.csv" \
    "build/bench/tiltrun $work/true.ini" "/bin/true" "sh bench/startup-the-usual-way.sh" \
    >/dev/null 2>&1
mean_ms() { awk -F, -v row="$1" 'NR == row + 1 { printf "%.3f", $2 * 1000 }' "$work/startup.csv"; }
tiltrun_ms=$(mean_ms 1)
true_ms=$(mean_ms 2)
script_ms=$(mean_ms 3)
printf '  %-38s %7s ms\n' "tiltrun" "$tiltrun_ms" "/bin/true alone" "$true_ms" \
    "shell script with xrandr" "$script_ms"
against_script=$(awk "BEGIN { printf \"%.2f\", $tiltrun_ms / $script_ms }")
against_floor=$(awk "BEGIN { printf \"%.1f\", $tiltrun_ms / $true_ms }")
echo "  tiltrun takes $against_floor times /bin/true's time"
check "tiltrun takes $against_script of the shell script's time (under 0.6)" "$against_script < 0.6"

[ "$failures" -eq 0 ] || exit 1
