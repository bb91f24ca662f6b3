#!/bin/sh
# Speed of image validation: tarvikw32 -r -t=y (header, board type from
# bmcsim, every partition's CRC-32) against the floors: a streamed read of
# the same file folded into a CRC-32 as it comes, through zlib, isa-l and
# libdeflate (those installed), the whole file mapped and folded by the
# fastest of them, and cat, the page-cache read with no CRC at all. Runs are
# paired, A B A B ..., and the ratio of each pair is taken, so a machine
# that drifts in speed still compares fairly; the median of the ratios is
# the figure. The peak RSS of each side is that of its last run. A
# benchmark, not a test.
# Usage: bench/crc-bench.sh [build folder] [pairs] [sizes in MiB]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
pairs=${2:-7}
sizes=${3:-"64 256 1024"}
build=$(cd "$build" && pwd)
program="$build/sim/bin/tarvikw32"
simulator="$build/sim/bin/bmcsim"
imagetool="$build/bin/tarvikimg"
. "$source_root/bench/bench-common.sh"
bench_require "$program" "$simulator" "$imagetool"

work=$(mktemp -d /tmp/tarvik-crc-bench.XXXXXX)
sim_pid=""
cleanup() {
    bench_stop "$sim_pid"
    if [ -z "${KEEP_BENCH:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT INT TERM

# The streamed floor, with every CRC library whose header and library exist.
libraries="zlib"
link="-lz"
for candidate in isal:isa-l/crc.h:isal libdeflate:libdeflate.h:deflate; do
    name=${candidate%%:*}
    rest=${candidate#*:}
    header=${rest%%:*}
    lib=${rest#*:}
    if [ -e "/usr/include/$header" ] && echo 'int main(){}' | c++ -x c++ - -o /dev/null "-l$lib" 2>/dev/null; then
        libraries="$libraries $name"
        link="$link -l$lib"
    fi
done
# shellcheck disable=SC2086
c++ -std=c++17 -O2 -o "$work/stream-crc" "$source_root/bench/stream-crc.cpp" $link
built_with=$(sed -n 's/^TARVIK_CRC_SELECTED:INTERNAL=//p' "$build/CMakeCache.txt")
built_with=${built_with:-ZLIB}
# The fastest CRC installed: isa-l, then libdeflate, then zlib.
fastest=zlib
for name in libdeflate isal; do
    case " $libraries " in *" $name "*) fastest=$name ;; esac
done
floors="$libraries mmap cat"
# GNU time notes each side's peak RSS.
bench_require /usr/bin/time
timed="/usr/bin/time -f %M -o"

"$simulator" --socket "$work/bmc.sock" --pid-file "$work/sim.pid" > "$work/sim.log" 2>&1 &
sim_pid=$!
bench_wait_for_bmcsim "$work/sim.pid" "$work/sim.log"
printf 'IPMICommandRetry = 1\n' > "$work/bench.cfg"

nanoseconds() { date +%s%N; }

# Wall time in nanoseconds of one validation run of $image; its peak RSS
# in KiB into $work/rss.program.
validate() {
    start=$(nanoseconds)
    (cd "$build/sim/bin" && TARVIK_BMCSIM_SOCKET="$work/bmc.sock" $timed "$work/rss.program" \
        ./tarvikw32 "-cfg=$work/bench.cfg" -r "-i=$image" -t=y > "$work/run.out" 2> "$work/run.err") || {
        echo "tarvikw32 failed:" >&2; cat "$work/run.out" "$work/run.err" >&2; exit 1; }
    end=$(nanoseconds)
    grep -q "Validate image header of $image : OK" "$work/run.out" || { echo "image did not validate" >&2; exit 1; }
    echo $((end - start))
}

# Wall time in nanoseconds of the floor $1: a library's streamed CRC, the
# fastest library over the mapped file (mmap), or cat; its peak RSS in KiB
# into $work/rss.$1.
stream() {
    start=$(nanoseconds)
    case $1 in
    cat) $timed "$work/rss.cat" cat "$image" > /dev/null ;;
    mmap) $timed "$work/rss.mmap" "$work/stream-crc" "$fastest" "$image" mmap > "$work/crc.mmap" ;;
    *) $timed "$work/rss.$1" "$work/stream-crc" "$1" "$image" > "$work/crc.$1" ;;
    esac
    end=$(nanoseconds)
    echo $((end - start))
}

# The peak RSS in KiB that side $1 last noted.
rss() { tail -1 "$work/rss.$1" 2>/dev/null || echo "?"; }

bench_size() {
    # $1 MiB in all: the header and four partitions of pseudo-random bytes.
    image="$work/fw$1.bin"
    quarter=$(($1 * 262144))
    "$imagetool" -o "$image" --partition "size=$quarter,seed=1" --partition "size=$quarter,seed=2" \
        --partition "size=$quarter,seed=3" --partition "size=$((quarter - 512)),seed=4" > /dev/null
    # Warm-up: the file in the page cache, every program loaded once.
    validate > /dev/null
    for library in $floors; do stream "$library" > /dev/null; done
    for library in $libraries mmap; do
        [ "$(cat "$work/crc.$library")" = "$(cat "$work/crc.zlib")" ] || { echo "$library differs from zlib" >&2; exit 1; }
    done

    : > "$work/ratios"
    pair=0
    while [ "$pair" -lt "$pairs" ]; do
        ours=$(validate)
        line="$ours"
        for library in $floors; do line="$line $(stream "$library")"; done
        echo "$line" >> "$work/ratios"
        pair=$((pair + 1))
    done

    echo "image of $1 MiB, 4 partitions, $pairs pairs (partition CRC built with $built_with):"
    printf '  tarvikw32 -r -t=y                 median %8.1f ms   peak RSS %s KiB\n' \
        "$(awk '{ print $1 / 1e6 }' "$work/ratios" | median)" "$(rss program)"
    column=2
    for library in $floors; do
        time_ms=$(awk -v c="$column" '{ print $c / 1e6 }' "$work/ratios" | median)
        ratio=$(awk -v c="$column" '{ print $1 / $c }' "$work/ratios" | spread)
        case $library in
        cat) label="cat (page-cache read, no CRC)" ;;
        mmap) label="mmap + $fastest crc32" ;;
        *) label="streamed read + $library crc32" ;;
        esac
        printf '  %-32s median %8.1f ms   peak RSS %s KiB   validation / it: median %s\n' \
            "$label" "$time_ms" "$(rss "$library")" "$ratio"
        column=$((column + 1))
    done
    rm -f "$image"
}

for size_mib in $sizes; do
    bench_size "$size_mib"
done
