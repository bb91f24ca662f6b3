#!/bin/sh
# Speed of a kcs-mode image transfer: tarvikw32 sends a 16 MiB image to
# bmcsim in Phase 2 requests; a floor client sends the same requests through
# the same library and socket with no program logic. Both load a timing shim
# in front of the simulator's library that notes the first and the last
# Phase 2 request, so both are timed alike. A benchmark, not a test.
# The runs alternate and the fastest of each side counts, since other work on
# the machine only ever makes a run slower.
# Usage: bench/kcs-bench.sh [build folder] [runs] [request data length]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
runs=${2:-3}
length=${3:-180}
build=$(cd "$build" && pwd)
program="$build/sim/bin/tarvikw32"
simulator="$build/sim/bin/bmcsim"
library="$build/sim/Bindery/SysDrv/libsysdrv.so"
imagetool="$build/bin/tarvikimg"
for needed in "$program" "$simulator" "$library" "$imagetool"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build the targets simprogram and tarvikimg first)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tarvik-kcs-bench.XXXXXX)
sim_pid=""
stop_simulator() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
cleanup() {
    stop_simulator
    if [ -z "${KEEP_BENCH:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT INT TERM
. "$source_root/bench/bench-common.sh"

start_simulator() {
    rm -f "$work/sim.pid"
    "$simulator" --socket "$work/sim.sock" --pid-file "$work/sim.pid" \
        --ready-time-ms 100 --flash-time-ms 500 --reset-time-ms 500 >"$work/sim.log" 2>&1 &
    sim_pid=$!
    bench_wait_for_bmcsim "$work/sim.pid" "$work/sim.log"
}

# The shim stands where the program looks for its library first: the
# Bindery beside the program's own folder. A copy of the program in a tree
# of the bench's own finds it there, as an installation finds its libraries.
mkdir -p "$work/bin" "$work/Bindery/SysDrv"
cp "$program" "$work/bin/tarvikw32"
c++ -O2 -std=c++17 -I"$source_root" "$source_root/bench/kcs-floor.cpp" -o "$work/kcs-floor" -ldl
c++ -O2 -std=c++17 -shared -fPIC -fvisibility=hidden -I"$source_root" "$source_root/bench/kcs-timing-shim.cpp" \
    -o "$work/Bindery/SysDrv/libsysdrv.so" -ldl
export TARVIK_BMCSIM_SOCKET="$work/sim.sock" TARVIK_BENCH_LIBRARY="$library"

image="$work/fw16.bin"
"$imagetool" -o "$image" --fw-version 2.0.0 --partition "size=$((16 * 1048576 - 512)),seed=1" >/dev/null
cat >"$work/tarvik.cfg" <<CFG
FwRebootWaitingTime = 3
PhaseTwoWaitingTime = 600
RequestDataLength = $length
CFG

run=0
while [ "$run" -lt "$runs" ]; do
    run=$((run + 1))
    start_simulator
    (cd "$work/bin" && TARVIK_BENCH_TIMING="$work/program.timing" ./tarvikw32 -mode=kcs -i="$image" \
        -cfg="$work/tarvik.cfg" >"$work/program.out" 2>&1) || {
        echo "tarvikw32 failed:" >&2; tail -5 "$work/program.out" >&2; exit 1; }
    stop_simulator
    cat "$work/program.timing" >>"$work/program.all"

    start_simulator
    TARVIK_BENCH_TIMING="$work/floor.timing" "$work/kcs-floor" "$work/Bindery/SysDrv/libsysdrv.so" "$image" \
        "$length" >/dev/null
    stop_simulator
    cat "$work/floor.timing" >>"$work/floor.all"
done

awk -v length_="$length" -v runs="$runs" '
    NR == FNR { if (ps == "" || $2 < ps) { pn = $1; ps = $2 } next }
    { if (fs == "" || $2 < fs) { fn = $1; fs = $2 } }
    END {
    if (pn != fn) printf "warning: %d program requests, %d floor requests\n", pn, fn
    rt = fs / fn; own = ps / pn - rt
    printf "image 16 MiB, Phase 2 requests of %d bytes, fastest of %d runs each\n", length_, runs
    printf "program: %d requests in %.3f s = %.0f requests/s\n", pn, ps, pn / ps
    printf "floor:   %d requests in %.3f s = %.0f requests/s (round trip %.2f us)\n", fn, fs, fn / fs, rt * 1e6
    printf "ratio:   program at %.2f of the floor rate; own work %.2f us per request = %.0f%% of a round trip\n",
           (pn / ps) / (fn / fs), own * 1e6, own / rt * 100
}' "$work/program.all" "$work/floor.all"
