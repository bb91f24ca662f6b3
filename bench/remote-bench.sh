#!/bin/sh
# Speed of a whole remote update over RMCP+: tarvikw32 -mode=remote -n has
# bmcsim's LAN side fetch an image over http, flash it and reset, and waits
# for the new version. A preloaded shim adds up every sleep the program asks
# for (its mandated waits: polling, the pause before the reset, the reboot
# wait) and the process's wall time; the ratio of the two is the figure,
# the median over the runs. Anything above 1 is the program's own work and
# the transport's waits. The second anchor is what the BMC itself takes:
# its ready, flash and reset times as bmcsim is told them; the whole run
# over that says how much of the run is waiting the program's settings
# oblige it to beyond what the BMC needs. One more run lists those idle
# gaps by name, each stretch of sleeps after the message that precedes it.
# A benchmark, not a test.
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

ready_ms=200
flash_ms=1000
reset_ms=1000
start_simulator() {
    rm -f "$work/bmcsim.pid"
    "$simulator" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" --firmware-version 1.0.0 \
        --ready-time-ms "$ready_ms" --flash-time-ms "$flash_ms" --reset-time-ms "$reset_ms" \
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
bmc_own=$(awk -v r="$ready_ms" -v f="$flash_ms" -v s="$reset_ms" 'BEGIN { print (r + f + s) / 1000 }')
bmc_ratio=$(awk -v b="$bmc_own" '{ print $2 / 1e9 / b }' "$work/runs" | spread)
printf '  the BMC own ready + flash + reset  %8.3f s\n' "$bmc_own"
echo "  whole run / the BMC's own time     median $bmc_ratio"

start_simulator
(cd "$work/bin" && python3 "$source_root/bench/run-timeline.py" "$work/sleeps" "$work/timeline.out" \
    env LD_PRELOAD="$work/sleep-tally.so" TARVIK_BENCH_SLEEPS="$work/sleeps" "$program" -mode=remote "-uri=http://127.0.0.1:$port/fw.bin" -n "-H=$address" -U=bench "-P=$password" -C=17 -F) ||
    { echo "the timeline run failed:" >&2; cat "$work/timeline.out" >&2; exit 1; }
