#!/bin/sh
# Throughput of image validation: tarvikw32 -r -t=y checks the partition
# CRC-32s of a 64 MiB and a 512 MiB image against bmcsim; zlib's crc32 of the
# same files is measured in the same run for comparison. A benchmark, not a
# test. Usage: bench/crc-bench.sh [build folder] [runs] [sizes in MiB]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
runs=${2:-3}
sizes=${3:-"64 512"}
build=$(cd "$build" && pwd)
program="$build/sim/bin/tarvikw32"
simulator="$build/sim/bin/bmcsim"
imagetool="$build/bin/tarvikimg"
for needed in "$program" "$simulator" "$imagetool"; do
    if [ ! -x "$needed" ]; then
        echo "missing $needed (build the targets simprogram and tarvikimg first)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tarvik-crc-bench.XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
    if [ -z "${KEEP_BENCH:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", b - a }'; }
mib_per_s() { awk -v bytes="$1" -v seconds="$2" 'BEGIN { if (seconds <= 0) print "inf"; else printf "%.0f", bytes / 1048576 / seconds }'; }

"$simulator" --socket "$work/bmc.sock" --pid-file "$work/sim.pid" > "$work/sim.log" 2>&1 &
sim_pid=$!
tries=0
while [ ! -s "$work/sim.pid" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "bmcsim did not start" >&2; cat "$work/sim.log" >&2; exit 1; fi
    sleep 0.05
done
printf 'IPMICommandRetry = 1\n' > "$work/bench.cfg"


# One validation run; prints its wall time in seconds.
validate() {
    start=$(now)
    (cd "$build/sim/bin" && TARVIK_BMCSIM_SOCKET="$work/bmc.sock" \
        ./tarvikw32 "-cfg=$work/bench.cfg" -r "-i=$image" "-t=$1" > "$work/run.out" 2> "$work/run.err") || {
        echo "tarvikw32 failed:" >&2; cat "$work/run.out" "$work/run.err" >&2; exit 1; }
    elapsed "$start" "$(now)"
}

best() { sort -n | head -n 1; }

# zlib over the same file: read whole, then crc32 per partition and in all,
# beside the program's own tables on the same bytes.
cat > "$work/zcrc.cpp" <<'CEOF'
// zlib's crc32 and the program's CRC-32 tables over the same bytes in memory.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>
#include <zlib.h>
#include "image/Crc32.h"
static double Seconds() { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
int main(int argc, char** argv)
{
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) return 1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::vector<unsigned char> data(size);
    const double start = Seconds();
    if (std::fread(data.data(), 1, size, file) != static_cast<size_t>(size)) return 1;
    const double read = Seconds() - start;
    std::fclose(file);
    for (int i = 2; i + 1 < argc; i += 2) {
        const long offset = std::strtol(argv[i], nullptr, 0), length = std::strtol(argv[i + 1], nullptr, 0);
        std::printf("partition 0x%08lX\n", crc32(0L, data.data() + offset, static_cast<uInt>(length)));
    }
    const TCrc32Table table;
    double bestZlib = 1e9, bestOwn = 1e9;
    unsigned long zlibCrc = 0, ownCrc = 0;
    for (int run = 0; run < 5; ++run) {
        double t = Seconds();
        zlibCrc = crc32(0L, data.data(), static_cast<uInt>(size));
        t = Seconds() - t;
        if (t < bestZlib) bestZlib = t;
        t = Seconds();
        ownCrc = table.Update(0, data.data(), data.size());
        t = Seconds() - t;
        if (t < bestOwn) bestOwn = t;
    }
    std::printf("whole 0x%08lX 0x%08lX\nread %.4f\ncrc %.4f\nown %.4f\n", zlibCrc, ownCrc, read, bestZlib, bestOwn);
    return 0;
}
CEOF
c++ -std=c++17 -O2 -I"$source_root/src" -o "$work/zcrc" "$work/zcrc.cpp" "$source_root/src/image/Crc32.cpp" -lz

# One image of $1 MiB: validation with and without the partition CRCs, zlib
# beside it on the same bytes.
bench_size() {
    # SIZE MiB in all: the header and four partitions of pseudo-random bytes.
    image="$work/fw$1.bin"
    quarter=$(($1 * 262144))
    "$imagetool" -o "$image" --partition "size=$quarter,seed=1" --partition "size=$quarter,seed=2" \
        --partition "size=$quarter,seed=3" --partition "size=$((quarter - 512)),seed=4" --print > "$work/layout.txt"
    size=$(wc -c < "$image")

    with_crc=$(for i in $(seq "$runs"); do validate y; done | best)
    grep -q "Validate image header of $image : OK" "$work/run.out" || { echo "image did not validate" >&2; exit 1; }
    without_crc=$(for i in $(seq "$runs"); do validate n; done | best)
    crc_part=$(elapsed "$without_crc" "$with_crc")

    partitions=$(awk '/^partition [0-9]/ { print $4, $6 }' "$work/layout.txt")
    # shellcheck disable=SC2086
    "$work/zcrc" "$image" $partitions > "$work/zlib.txt"
    zlib_crc=$(awk '/^crc/ { print $2 }' "$work/zlib.txt")
    zlib_read=$(awk '/^read/ { print $2 }' "$work/zlib.txt")
    own_crc=$(awk '/^own/ { print $2 }' "$work/zlib.txt")
    same_whole=$(awk '/^whole/ { print ($2 == $3) ? "yes" : "no" }' "$work/zlib.txt")
    expected=$(awk '/^partition [0-9]/ { print $8 }' "$work/layout.txt" | tr '\n' ' ')
    computed=$(awk '/^partition/ { print $2 }' "$work/zlib.txt" | tr '\n' ' ')
    agree=no
    [ "$expected" = "$computed" ] && agree=yes

    echo "image: $1 MiB ($size bytes), 4 partitions; best of $runs runs each"
    echo "tarvikw32 -r -t=y (header, board type, partition CRCs): $with_crc s  $(mib_per_s "$size" "$with_crc") MiB/s"
    echo "tarvikw32 -r -t=n (header and board type only):        $without_crc s"
    echo "partition reading and CRC-32 (difference):              $crc_part s  $(mib_per_s "$size" "$crc_part") MiB/s"
    echo "zlib crc32 of the file in memory:                       $zlib_crc s  $(mib_per_s "$size" "$zlib_crc") MiB/s"
    echo "zlib read plus crc32:                                   $(awk -v a="$zlib_read" -v b="$zlib_crc" 'BEGIN { printf "%.4f", a + b }') s"
    echo "program's CRC-32 tables on the file in memory:          $own_crc s  $(mib_per_s "$size" "$own_crc") MiB/s"
    echo "zlib partition CRCs equal the image header's: $agree; whole-file CRC equal to zlib's: $same_whole"
    rm -f "$image"
}

for size_mib in $sizes; do
    bench_size "$size_mib"
    echo
done
