#!/bin/bash
# Cases for compare-runs.sh on written traces: what it must let pass (polls
# and retries repeated a different number of times, requests the kernel's
# driver answers itself or sends of its own) and what it must fail (a
# request missing, moved or sent once more with other data, another exit
# code). Needs no emulator.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-vm-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The trace lines of one run, separated by ";".
write_run() {
    local file=$1 lines=$2
    { echo "   Firmware update successful "; echo "vm: bmcsim trace:"; tr ';' '\n' <<<"$lines" | sed 's/^ *//'; } >"$file"
}

base="+0.1 20 13 00 -> 00 01000000; +0.2 20 10 000004A4 -> 00 -; +1.2 20 10 000004A4 -> 81 -;
+1.3 20 11 00000000AF01 -> 00 -; +1.4 20 11 FFFFFFFFAF02 -> 00 -; +1.5 20 12 01 -> 00 10;
+2.5 20 12 01 -> 00 64; +5.0 B8 CC D97E00064300 -> 00 -; +9.0 20 13 00 -> 00 01020000"
base=${base//$'\n'/ }
# The same requests with one poll more, and the reset wait's requests that
# went unanswered or that a driver answered itself.
polled=${base/+5.0/+2.6 20 12 01 -> 00 64; +5.0}
polled=${polled/+9.0/+5.5 20 13 00 -> --; +6.0 20 13 00 -> C3 -; +6.5 20 13 00 -> D2 -; +9.0}
# name | guest trace | guest code | direct trace | direct code | expected result of the comparison
cases=(
    "polls and the driver's own requests|+0.0 18 2F - -> C1 -; +0.0 18 42 00 -> C1 -; $base|0|$polled|0|0"
    "every request answered 0xD2 by the emulator|+0.0 18 2F - -> C1 -|7|+0.1 20 13 00 -> D2 -; +0.3 20 13 02 -> D2 -|7|0"
    "a request missing|${base/+1.4 20 11 FFFFFFFFAF02 -> 00 -; /}|0|$base|0|1"
    "another exit code|$base|0|$base|30|1"
    "a piece sent once more|$base|0|${base/+1.4/+1.35 20 11 00000001AF01 -> 00 -; +1.4}|0|1"
    "the reset before the flash ends|${base/+2.5 20 12 01 -> 00 64; +5.0 B8 CC D97E00064300 -> 00 -/+2.5 B8 CC D97E00064300 -> 00 -; +5.0 20 12 01 -> 00 64}|0|$base|0|1"
)
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name guest_trace guest_code direct_trace direct_code expected <<<"$entry"
    write_run "$work/guest" "$guest_trace"
    write_run "$work/direct" "$direct_trace"
    "$here/compare-runs.sh" "$name" "$work/guest" "$guest_code" "$work/direct" "$direct_code" >"$work/output"
    result=$?
    if [ "$result" -ne "$expected" ]; then
        echo "compare-runs: case \"$name\": result $result, expected $expected"
        cat "$work/output"
        failed=1
    elif [ "$expected" -eq 1 ] && ! grep -q "in the guest | directly" "$work/output"; then
        echo "compare-runs: case \"$name\": the mismatch does not show both sequences"
        cat "$work/output"
        failed=1
    fi
done
exit "$failed"
