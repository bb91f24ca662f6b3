#!/bin/sh
# Speed of RMCP+ requests: the same number of Get Firmware Version requests
# (raw 0x08 0x13 0x00) to bmcsim's LAN side through liblandrv and through one
# "ipmitool -I lanplus ... exec" session (suite 3 both), and a floor of bare
# UDP request/response round trips on the same loopback. A benchmark, not a
# test. Each side runs several times and its fastest run counts, since other
# work on the machine only ever makes a run slower.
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
for needed in "$simulator" "$library"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build first)" >&2
        exit 1
    fi
done
command -v ipmitool >/dev/null || { echo "ipmitool is not installed (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d /tmp/tarvik-lan-bench.XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

c++ -O2 -std=c++17 -I"$source_root/src" "$source_root/bench/lan-client.cpp" -o "$work/lan-client" -ldl -lpthread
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

fastest() { # the smaller of two numbers, the first empty meaning none yet
    if [ -z "$1" ]; then echo "$2"; else awk -v a="$1" -v b="$2" 'BEGIN { print (b < a) ? b : a }'; fi
}
ours="" theirs="" floor=""
run=0
while [ "$run" -lt "$runs" ]; do
    ours=$(fastest "$ours" "$("$work/lan-client" landrv "$library" "$address" bench "$work/password" "$count")")
    start=$(date +%s.%N)
    ipmitool -I lanplus -H "$address" -U bench -f "$work/password" -C 3 exec "$work/commands" >"$work/ipmitool.out"
    end=$(date +%s.%N)
    answered=$(grep -c '01 00 00 00' "$work/ipmitool.out" || true)
    [ "$answered" -eq "$count" ] || echo "warning: ipmitool answered $answered of $count" >&2
    theirs=$(fastest "$theirs" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
    floor=$(fastest "$floor" "$("$work/lan-client" udp 127.0.0.78 "$count")")
    run=$((run + 1))
done

awk -v n="$count" -v ours="$ours" -v theirs="$theirs" -v floor="$floor" 'BEGIN {
    printf "liblandrv:     %d requests in %.3f s = %.0f requests/s\n", n, ours, n / ours
    printf "ipmitool exec: %d requests in %.3f s = %.0f requests/s (session opening included)\n", n, theirs, n / theirs
    printf "bare UDP:      %d round trips in %.3f s = %.0f round trips/s\n", n, floor, n / floor
    printf "liblandrv / ipmitool = %.1f; liblandrv at %.2f of the bare UDP rate\n", theirs / ours, floor / ours
}'
