#!/bin/sh
# Speed of RMCP+ requests: the same number of Get Firmware Version requests
# (raw 0x08 0x13 0x00) to bmcsim's LAN side through liblandrv and through one
# "ipmitool -I lanplus ... exec" session (suite 3 both), and a floor of bare
# UDP request/response round trips on the same loopback. A benchmark, not a
# test. The three run in turn several times; each run's ratios to the
# library's run beside it are taken and their medians are the figures.
# Usage: bench/lan-bench.sh [build folder] [requests] [runs]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$source_root/build"}
count=${2:-2000}
runs=${3:-3}
build=$(cd "$build" && pwd)
simulator="$build/sim/bin/bmcsim"
library="$build/Bindery/LanDrv/liblandrv.so"
address=127.0.0.77
. "$source_root/bench/bench-common.sh"
bench_require "$simulator" "$library"
command -v ipmitool >/dev/null || { echo "ipmitool is not installed (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/tarvik-lan-bench.XXXXXX)
sim_pid=""
cleanup() {
    bench_stop "$sim_pid"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

c++ -O2 -std=c++17 -I"$source_root" "$source_root/bench/lan-client.cpp" -o "$work/lan-client" -ldl -lpthread
umask 077
echo "bench s3cret-pass" >"$work/users"
printf 's3cret-pass' >"$work/password"
"$simulator" --socket "$work/sim.sock" --lan "$address" --lan-users "$work/users" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -e "$work/sim.sock.pid" ] && break
    sleep 0.2
done

i=0
: >"$work/commands"
while [ "$i" -lt "$count" ]; do
    echo "raw 0x08 0x13 0x00" >>"$work/commands"
    i=$((i + 1))
done

# One run of each side in turn, and each run's ratios to the library's run
# beside it: paired so that a machine that drifts in speed compares fairly.
: >"$work/runs"
run=0
while [ "$run" -lt "$runs" ]; do
    ours=$("$work/lan-client" landrv "$library" "$address" bench "$work/password" "$count")
    start=$(date +%s.%N)
    ipmitool -I lanplus -H "$address" -U bench -f "$work/password" -C 3 exec "$work/commands" >"$work/ipmitool.out"
    end=$(date +%s.%N)
    answered=$(grep -c '01 00 00 00' "$work/ipmitool.out" || true)
    [ "$answered" -eq "$count" ] || echo "warning: ipmitool answered $answered of $count" >&2
    floor=$("$work/lan-client" udp 127.0.0.78 "$count")
    echo "$ours $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $floor" >>"$work/runs"
    run=$((run + 1))
done

ours=$(awk '{ print $1 }' "$work/runs" | median)
theirs=$(awk '{ print $2 }' "$work/runs" | median)
floor=$(awk '{ print $3 }' "$work/runs" | median)
over_ipmitool=$(awk '{ print $2 / $1 }' "$work/runs" | median)
of_udp=$(awk '{ print $3 / $1 }' "$work/runs" | spread)

awk -v n="$count" -v runs="$runs" -v ours="$ours" -v theirs="$theirs" -v floor="$floor" -v over="$over_ipmitool" \
    -v of="$of_udp" 'BEGIN {
    printf "medians of %d paired runs:\n", runs
    printf "liblandrv:     %d requests in %.3f s = %.0f requests/s\n", n, ours, n / ours
    printf "ipmitool exec: %d requests in %.3f s = %.0f requests/s (session opening included)\n", n, theirs, n / theirs
    printf "bare UDP:      %d round trips in %.3f s = %.0f round trips/s\n", n, floor, n / floor
    printf "liblandrv / ipmitool = %.1f; liblandrv at %s of the bare UDP rate\n", over, of
}'
