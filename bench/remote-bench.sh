#!/bin/sh
# Speed of a whole remote update over RMCP+: tarvikw32 -mode=remote -n has
# bmcsim's LAN side fetch an image over http, flash it and reset, and waits
# for the new version. A preloaded shim adds up every sleep the program asks
# for (its mandated waits: polling, the pause before the reset, the reboot
# wait) and the process's wall time; the ratio of the two is the figure,
# the median over the runs. Anything above 1 is the program's own work and
# the transport's waits. A benchmark, not a test.
# Usage: bench/remote-bench.sh [build folder] [runs]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
runs=${2:-5}
build=$(cd "$build" && pwd)
program="$build/bin/tarvikw32"
simulator="$build/sim/bin/bmcsim"
imagetool="$build/bin/tarvikimg"
address=127.0.0.79
. "$source_root/bench/bench-common.sh"
bench_require "$program" "$simulator" "$imagetool" "$build/Bindery/LanDrv/liblandrv.so"
command -v busybox >/dev/null || { echo "busybox is not installed (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/tarvik-remote-bench.XXXXXX)
sim_pid=""
http_pid=""
cleanup() {
    bench_stop "$sim_pid"
    bench_stop "$http_pid"
    if [ -z "${KEEP_BENCH:-}" ]; then rm -rf "$work"; else echo "kept $work" >&2; fi
}
trap cleanup EXIT INT TERM

c++ -O2 -std=c++17 -shared -fPIC "$source_root/bench/sleep-tally-shim.cpp" -o "$work/sleep-tally.so" -ldl

umask 077
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c1-16)
echo "bench $password" >"$work/users"
mkdir -p "$work/served" "$work/bin"
ln -s "$build/Bindery" "$work/Bindery"
"$imagetool" -o "$work/served/fw.bin" --fw-version 2.1.0 --partition size=262144,seed=1 >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
busybox httpd -f -p "127.0.0.1:$port" -h "$work/served" &
http_pid=$!

start_simulator() {
    rm -f "$work/bmcsim.pid"
    "$simulator" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" --firmware-version 1.0.0 \
        --ready-time-ms 200 --flash-time-ms 1000 --reset-time-ms 1000 \
        --lan "$address" --lan-users "$work/users" >"$work/bmcsim.log" 2>&1 &
    sim_pid=$!
    bench_wait_for_bmcsim "$work/bmcsim.pid" "$work/bmcsim.log"
}

cat >"$work/bin/tarvik.cfg" <<'CFG'
FwRebootWaitingTime = 3
FwUpdateWaitingTime = 60
CFG

: >"$work/runs"
run=0
while [ "$run" -lt "$runs" ]; do
    start_simulator # each update starts from the old firmware
    rm -f "$work/tally"
    (cd "$work/bin" && LD_PRELOAD="$work/sleep-tally.so" TARVIK_BENCH_TALLY="$work/tally" \
        "$program" -mode=remote "-uri=http://127.0.0.1:$port/fw.bin" -n "-H=$address" -U=bench "-P=$password" \
        -C=17 -F >"$work/run.out" 2>&1) || { echo "the update failed:" >&2; cat "$work/run.out" >&2; exit 1; }
    cat "$work/tally" >>"$work/runs"
    bench_stop "$sim_pid"
    sim_pid=""
    run=$((run + 1))
done

slept=$(awk '{ print $1 / 1e9 }' "$work/runs" | median)
wall=$(awk '{ print $2 / 1e9 }' "$work/runs" | median)
ratio=$(awk '{ print $2 / $1 }' "$work/runs" | spread)
echo "remote update over RMCP+ (suite 17), $runs runs:"
printf '  mandated waits (sleeps asked for)  median %8.3f s\n' "$slept"
printf '  whole run                          median %8.3f s\n' "$wall"
echo "  whole run / mandated waits         median $ratio"
