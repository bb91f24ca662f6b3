#!/bin/sh
# Cost of the KCS state machine per request byte through the simulated
# register pair, beside the bare register loop with no state logic. Builds
# the benchmark from the sources with optimisation and runs it. A
# benchmark, not a test.
# Usage: bench/kcs-register-bench.sh [requests per size]
set -eu

source_root=$(cd "$(dirname "$0")/.." && pwd)
requests=${1:-20000}
work=$(mktemp -d /tmp/tarvik-kcs-register-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

cc -O2 -c -I"$source_root/drivers/kcsdrv" "$source_root/drivers/kcsdrv/KcsPort.c" -o "$work/KcsPort.o"
c++ -O2 -std=c++17 -I"$source_root/drivers/kcsdrv" -I"$source_root/sim/kcs" -I"$source_root" \
    "$source_root/bench/kcs-register-bench.cpp" "$source_root/sim/kcs/TKcsBmcSide.cpp" \
    "$source_root/sim/kcs/TKcsSimPorts.cpp" "$source_root/common/Clock.cpp" "$work/KcsPort.o" \
    -o "$work/kcs-register-bench"
"$work/kcs-register-bench" "$requests"
