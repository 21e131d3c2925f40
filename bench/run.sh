#!/usr/bin/env bash
# Measures loading the whole model (time by the file's shape), the launch's
# lookup (peak memory by the file's size, and time against grep) and
# start-up (tiltrun against hand-written probes doing only the necessary
# work, on X11 and on Wayland, and against a shell script doing the job with
# xrandr), and checks each figure against its bound.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh $(cat scripts/build-deps.txt) libbenchmark-dev libwayland-dev libxcb1-dev \
    libxcb-randr0-dev xvfb weston \
    hyperfine x11-xserver-utils time
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/tiltrun-bench-XXXXXX)
servers_dir=$work
source scripts/servers.sh
trap 'stop_servers; rm -rf "$work"' EXIT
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
echo "Loading the whole model, as tiltrun-check does (the median of 15 repetitions):"
# Memory is kept between repetitions, as it is for the small files anyway,
# so that the large ones do not pay the kernel again for every repetition.
# The repetitions of the sizes take turns, so that a slower spell of the
# machine does not fall on one size alone.
GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432 \
    build/bench/bench/load_benchmark --benchmark_repetitions=15 \
    --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null >"$work/load.csv"
median() { # benchmark name → its median time in ms
    awk -F, -v name="\"$1_median\"" '$1 == name { print $3 }' "$work/load.csv"
}
sizes="10000 20000 40000 70000 100000"
for name in LoadSections/1000 LoadEntriesInOneSection/1000000; do
    printf '  %-34s %9.2f ms\n' "$name" "$(median "$name")"
done
for family in LoadSections ParseSections; do
    for sections in $sizes; do
        time_ms=$(median "$family/$sections")
        printf '  %-34s %9.2f ms, %5.1f ns a section\n' "$family/$sections" "$time_ms" \
            "$(awk "BEGIN { print $time_ms * 1e6 / $sections }")"
    done
done
# How the time grows with the number of sections, as the exponent k of
# time = c * sections^k fitted over the five sizes: 1 is linear, 2 quadratic.
# What lies above 1 here is the caches: a larger model misses them more.
growth() { # family → the fitted exponent
    for sections in $sizes; do echo "$sections $(median "$1/$sections")"; done |
        awk '{ x = log($1); y = log($2); sx += x; sy += y; sxx += x * x; sxy += x * y; n++ }
            END { printf "%.3f", (n * sxy - sx * sy) / (n * sxx - sx * sx) }'
}
load_growth=$(growth LoadSections)
ratio=$(awk "BEGIN { printf \"%.1f\", $(median LoadSections/100000) / $(median LoadSections/10000) }")
echo "  100,000 sections take $ratio times as long as 10,000"
check "loading grows as sections^$load_growth (at most sections^1.15)" "$load_growth <= 1.15"
echo "  (reading and splitting alone, without the model: sections^$(growth ParseSections))"

# Files of sections of twenty entries each, the command in the last one.
settings_of_size() { # megabytes → file
    awk -v megabytes="$1" 'BEGIN { limit = megabytes * 1000000; size = 0
        for (s = 0; size < limit; ++s) { line = sprintf("[section %d]\n", s); printf "%s", line
            size += length(line)
            for (e = 0; e < 20; ++e) { line = sprintf("key%d=value %d of section %d|--option\n", e, e, s)
                printf "%s", line; size += length(line) } }
        printf "[portrait]\nexec=/bin/true\n" }' >"$work/$1mb.ini"
}
# The same size in one-entry sections: a header on every other line, with
# the lines as long as above or as short as they come ("[s1]", "key=value").
one_entry_sections() { # megabytes, "long" or "short" → file
    awk -v megabytes="$1" -v shape="$2" 'BEGIN { limit = megabytes * 1000000; size = 0
        for (s = 0; size < limit; ++s) {
            if (shape == "long") line = sprintf("[section %d]\nkey=value %d\n", s, s)
            else line = sprintf("[s%d]\nkey=value\n", s)
            printf "%s", line; size += length(line) }
        printf "[portrait]\nexec=/bin/true\n" }' >"$work/$1mb-one-entry-$2.ini"
}
echo
echo "The launch's lookup, no display (so portrait), the command in the last section:"
{
    printf '[portrait]\nkey='
    head -c 100000000 /dev/zero | tr '\0' x
    printf '\nexec=/bin/true\n'
} >"$work/long-line.ini"
for file in 0.001mb 20mb 200mb long-line; do
    [ "$file" = long-line ] || settings_of_size "${file%mb}"
    (unset DISPLAY WAYLAND_DISPLAY; /usr/bin/time -v build/bench/tiltrun "$work/$file.ini") \
        2>"$work/time.txt"
    peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    check "peak memory with the $file file: $peak_kib KiB (at most 8 MiB)" "$peak_kib <= 8192"
done
rm "$work/long-line.ini"
one_entry_sections 200 long
one_entry_sections 200 short
# The best times of the lookup, of grep finding the same line, and of wc -l
# reading the whole file: the floor of reading it at all.
best() { # row of lookup.csv → its best time in ms
    awk -F, -v row="$1" 'NR == row { printf "%.1f", $7 * 1000 }' "$work/lookup.csv"
}
for file in 200mb 200mb-one-entry-long 200mb-one-entry-short; do
    (unset DISPLAY WAYLAND_DISPLAY; /usr/bin/time -v build/bench/tiltrun "$work/$file.ini") \
        2>"$work/time.txt"
    peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    (unset DISPLAY WAYLAND_DISPLAY; hyperfine -N --warmup 3 --runs 20 --export-csv "$work/lookup.csv" \
        "build/bench/tiltrun $work/$file.ini" "grep -m1 -A1 -xF [portrait] $work/$file.ini" \
        "wc -l $work/$file.ini" >/dev/null 2>&1)
    lookup_ms=$(best 2) grep_ms=$(best 3) wc_ms=$(best 4)
    against_grep=$(awk "BEGIN { printf \"%.2f\", $lookup_ms / $grep_ms }")
    echo "  $file.ini ($(wc -l <"$work/$file.ini") lines): tiltrun $lookup_ms ms in $peak_kib KiB;" \
        "grep -m1 -A1 -xF finding the same line $grep_ms ms; wc -l $wc_ms ms"
    check "tiltrun takes $against_grep times grep's time (at most 0.8)" "$against_grep <= 0.8"
    check "tiltrun's peak memory: $peak_kib KiB (at most 8 MiB)" "$peak_kib <= 8192"
done
rm "$work"/*mb*.ini

echo
printf '[landscape]\nexec=/bin/true\n[portrait]\nexec=/bin/true\n' >"$work/true.ini"
# Two commands' start-up compared: ten blocks each run both back to back,
# in turns of order, and give the ratio of the first's median to the
# second's. Prints the median of the blocks' ratios, then the median of
# each command's medians.
median_ratio() { # command, floor command
    local block first second column
    : >"$work/blocks"
    for block in $(seq 10); do
        if ((block % 2)); then
            hyperfine -N --warmup 20 --runs 200 --export-csv "$work/pair.csv" "$1" "$2" >/dev/null 2>&1
            first=2 second=3
        else
            hyperfine -N --warmup 20 --runs 200 --export-csv "$work/pair.csv" "$2" "$1" >/dev/null 2>&1
            first=3 second=2
        fi
        awk -F, -v a="$first" -v b="$second" 'NR == a { x = $4 } NR == b { y = $4 }
            END { printf "%.4f %.4f %.4f\n", x / y, x * 1000, y * 1000 }' "$work/pair.csv" \
            >>"$work/blocks"
    done
    for column in 1 2 3; do
        cut -d' ' -f"$column" "$work/blocks" | sort -g |
            awk '{ value[NR] = $1 } END { printf "%.3f ", (value[5] + value[6]) / 2 }'
    done
    echo
}

echo
echo "Start-up on a private Xvfb, opening /bin/true (medians):"
start_xvfb 640x480
unset WAYLAND_DISPLAY
read -r x11_ratio tiltrun_ms static_ms < <(median_ratio "build/bench/tiltrun $work/true.ini" \
    build/bench/bench/x11_probe_static)
read -r dynamic_ratio _ dynamic_ms < <(median_ratio "build/bench/tiltrun $work/true.ini" \
    build/bench/bench/x11_probe_dynamic)
read -r script_ratio _ script_ms < <(median_ratio "build/bench/tiltrun $work/true.ini" \
    "sh bench/startup-the-usual-way.sh")
# What of that is the process and the dynamic loader: the same start of
# /bin/true alone, without a display, static and dynamic.
read -r _ floor_dynamic_ms floor_static_ms < <(median_ratio build/bench/bench/spawn_floor_dynamic \
    build/bench/bench/spawn_floor_static)
printf '  %-44s %7.3f ms\n' "tiltrun" "$tiltrun_ms" "the static X11 probe" "$static_ms" \
    "the dynamic X11 probe" "$dynamic_ms" "a shell script with xrandr" "$script_ms" \
    "only starting /bin/true, static" "$floor_static_ms" \
    "only starting /bin/true, dynamic" "$floor_dynamic_ms"
# With the C library shared, as a distribution wants it, the process and
# the dynamic loader alone (the floor printed above) take about what the
# whole static probe takes; tiltrun's own work, about 0.27 ms, comes on top.
check "tiltrun takes $x11_ratio times the static probe's time (at most 1.3)" "$x11_ratio <= 1.3"
check "tiltrun takes $dynamic_ratio times the dynamic probe's time (at most 0.75)" \
    "$dynamic_ratio <= 0.75"
check "tiltrun takes $script_ratio of the shell script's time (under 0.6)" "$script_ratio < 0.6"
stop_server xvfb_pid
unset DISPLAY

echo
echo "Start-up on a headless weston, opening /bin/true (medians):"
start_weston tiltrun-bench
read -r wayland_ratio tiltrun_ms probe_ms < <(median_ratio "build/bench/tiltrun $work/true.ini" \
    build/bench/bench/wayland_probe)
stop_server weston_pid
printf '  %-44s %7.3f ms\n' "tiltrun" "$tiltrun_ms" "the Wayland probe" "$probe_ms"
check "tiltrun takes $wayland_ratio times the Wayland probe's time (at most 0.9)" \
    "$wayland_ratio <= 0.9"

[ "$failures" -eq 0 ] || exit 1
