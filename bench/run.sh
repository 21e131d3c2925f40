#!/usr/bin/env bash
# Measures loading (time by the file's shape, and peak memory) and start-up
# (tiltrun against /bin/true alone and against a shell script doing the same
# job with xrandr), and checks each figure against its bound.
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
echo "Loading (the fastest of 9 repetitions):"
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
check "100,000 sections take $ratio times as long as 10,000 (under 12)" "$ratio < 12"

# 20 MB of sections of twenty entries each.
awk 'BEGIN { for (s = 0; s < 36000; ++s) { printf "[section %d]\n", s;
             for (e = 0; e < 20; ++e) printf "key%d=value %d of section %d|--option\n", e, e, s } }' \
    >"$work/big.ini"
bytes=$(stat -c %s "$work/big.ini")
(unset DISPLAY WAYLAND_DISPLAY; /usr/bin/time -v build/bench/tiltrun "$work/big.ini") \
    2>"$work/time.txt"
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
per_byte=$(awk "BEGIN { printf \"%.1f\", $peak_kib * 1024 / $bytes }")
echo "  peak memory loading a $((bytes / 1000000)) MB file: $((peak_kib / 1024)) MiB"
check "$per_byte bytes of memory per byte of file (under 16)" "$per_byte < 16"

echo
echo "Start-up on a private Xvfb, opening /bin/true:"
Xvfb -displayfd 3 -screen 0 640x480x24 -noreset -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
while [ ! -s "$work/display" ]; do sleep 0.05; done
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
