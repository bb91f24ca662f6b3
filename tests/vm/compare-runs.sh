#!/bin/bash
# Compares a guest run with the same scenario run against bmcsim directly:
# the exit code and the requests bmcsim served, in order. Fails with both
# sequences printed when they differ.
#
#   compare-runs.sh NAME GUEST_OUTPUT GUEST_CODE DIRECT_OUTPUT DIRECT_CODE
#
# The outputs are those of vm-guest.sh and direct-run.sh: the run's lines,
# then "vm: bmcsim trace:" and bmcsim's trace. Left out of the sequence:
# - timing, and how often a request was repeated in a row (polls, retries):
#   consecutive lines with the same network function, command and data
#   count once;
# - requests bmcsim did not answer (the BMC resetting or down): in the guest
#   the kernel's driver or the emulator answers those itself (0xC3 when the
#   BMC stays silent, 0xD2 when no BMC is connected), so how many reach
#   bmcsim depends on the driver's timing; and requests bmcsim answered with
#   0xC3 or 0xD2, which in a direct run stand for those answers;
# - the kernel driver's own requests on the application network function
#   (0x06: global enables, message flags, channel info); the program sends
#   none there.
set -u
name=$1 guest_output=$2 guest_code=$3 direct_output=$4 direct_code=$5

request_sequence() {
    sed -n '/^vm: bmcsim trace:$/,$p' "$1" | awk '
        $1 !~ /^\+[0-9]/ { next }
        $2 ~ /^1[89AB]$/ { next }
        $6 == "--" || $6 == "C3" || $6 == "D2" || $NF == "repeated" { next }
        { key = $2 " " $3 " " $4; if (key != last) print $2 "/" $3; last = key }'
}

guest_sequence=$(request_sequence "$guest_output")
direct_sequence=$(request_sequence "$direct_output")
if [ "$guest_code" -eq "$direct_code" ] && [ "$guest_sequence" = "$direct_sequence" ]; then
    echo "vm: $name: exit code $guest_code and $(grep -c . <<<"$guest_sequence") requests as against bmcsim directly"
    exit 0
fi
echo "vm: $name: the guest run differs from the run against bmcsim directly"
echo "vm: exit code in the guest $guest_code, directly $direct_code"
echo "vm: the requests bmcsim served, in the guest | directly:"
paste -d '|' <(printf '%s\n' $guest_sequence) <(printf '%s\n' $direct_sequence) | nl -w4 -s': '
echo "vm: the direct run's output:"
cat "$direct_output"
exit 1
