#!/usr/bin/env bash
# Wall time of a fleet update: ansible-playbook with the tarvik.bmc
# collection updates 50 simulated BMCs (bmcsim --lan on loopback addresses)
# with forks=10, against its floor: the same 50 updates (the revision
# display, then the update, as the module runs them) started directly, ten
# at a time, by xargs -P on 50 fresh BMCs; prints the ratio of the two (1.0:
# the play costs nothing beyond the program runs) and, for scale, one BMC
# updated through the play. A benchmark, not a test.
# Usage: bench/fleet-bench.sh [build folder] [BMCs] [forks]
set -euo pipefail

source_root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$source_root/build}" && pwd)"
count="${2:-50}"
forks="${3:-10}"
. "$source_root/tests/fleet/fleet-common.sh"
fleet_require_tools fleet-bench 1 ansible-playbook ansible-galaxy busybox python3
for needed in sim/bin/bmcsim bin/tarvikw32 bin/tarvikimg Bindery/LanDrv/liblandrv.so; do
  [ -e "$build/$needed" ] || { echo "fleet-bench: missing $build/$needed (build first)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tarvik-fleet-bench.XXXXXX)"
pids=()
cleanup() {
  fleet_stop "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
umask 077

net="$(fleet_loopback_net)"
port="$(fleet_free_port udp)"
http_port="$(fleet_free_port tcp)"
password="$(fleet_password bench)"
echo "bench $password" >"$work/users"
mkdir -p "$work/served"
"$build/bin/tarvikimg" -o "$work/served/fw.bin" --fw-version 2.0.0 --partition size=131072,seed=4 >/dev/null
busybox httpd -f -p "127.0.0.1:$http_port" -h "$work/served" &
pids+=($!)

# BMC 0 is the one timed alone; 1 to count form the fleet; count + 1 to
# 2 x count are updated directly.
last=$((2 * count))
for index in $(seq 0 "$last"); do
  "$build/sim/bin/bmcsim" --socket "$work/sim$index.sock" --pid-file "$work/sim$index.pid" \
    --ready-time-ms 200 --flash-time-ms 1000 --reset-time-ms 1000 --firmware-version 1.0.0 \
    --lan "$net.$((index + 1)):$port" --lan-users "$work/users" >"$work/sim$index.log" 2>&1 &
  pids+=($!)
done
for index in $(seq 0 "$last"); do
  for _ in $(seq 200); do
    [ -s "$work/sim$index.pid" ] && break
    sleep 0.05
  done
done

fleet_install_collection
{
  echo "[single]"
  echo "bmc0 bmc_address=$net.1"
  echo "[bmcs]"
  for index in $(seq "$count"); do echo "bmc$index bmc_address=$net.$((index + 1))"; done
  echo "[all:vars]"
  echo "bmc_user=bench"
  echo "bmc_password=$password"
} >"$work/inventory"
cat >"$work/vars.yml" <<VARS
fleet_program: $build/bin/tarvikw32
fleet_uri: http://127.0.0.1:$http_port/fw.bin
fleet_image: $work/served/fw.bin
fleet_environment:
  TARVIK_LANDRV_PORT: "$port"
fleet_config:
  FwRebootWaitingTime: 8
  FwUpdateWaitingTime: 60
  InitialConnectionDelayTime: 0
VARS

# run GROUP SERIAL: seconds of one playbook run over the group.
run() {
  local start end
  start=$(date +%s.%N)
  ansible-playbook -i "$work/inventory" tarvik.bmc.update_fleet -f "$forks" -e "@$work/vars.yml" \
    -e "fleet_hosts=$1" -e "{\"fleet_serial\": [$2]}" >"$work/$1.out" 2>&1 ||
    { tail -40 "$work/$1.out" >&2; echo "fleet-bench: the run over $1 failed" >&2; exit 1; }
  end=$(date +%s.%N)
  grep -q "changed=1" "$work/$1.out" || { echo "fleet-bench: nothing was updated in $1" >&2; exit 1; }
  python3 -c "print('%.1f' % ($end - $start))"
}

# The floor's one BMC: the module's two program runs with its configuration
# lines, in a private folder of that BMC's own.
cat >"$work/direct-one.sh" <<DIRECT
#!/bin/sh
set -e
folder="$work/direct/\$1"
mkdir -p "\$folder"
address="$net.\$((\$1 + 1))"
cat >"\$folder/tarvik.cfg" <<CFG
BMCIP = \$address
BMCUserName = bench
BMCPassword = $password
CipherSuiteValue = 17
IPMIInterface = lanplus
FwRebootWaitingTime = 8
FwUpdateWaitingTime = 60
InitialConnectionDelayTime = 0
CFG
cd "$(dirname "$build/bin/tarvikw32")"
export TARVIK_LANDRV_PORT=$port
./tarvikw32 "-cfg=\$folder/tarvik.cfg" -r -mode=kcs "-i=$work/served/fw.bin" -n >"\$folder/revision.out" 2>&1
printf 'FirmwareUpdateType = remote\nRemoteFirmwareImageFilePath = http://127.0.0.1:$http_port/fw.bin\n' \
  >>"\$folder/tarvik.cfg"
./tarvikw32 "-cfg=\$folder/tarvik.cfg" -F >"\$folder/update.out" 2>&1 </dev/null
DIRECT
direct() {
  local start end
  start=$(date +%s.%N)
  seq $((count + 1)) "$last" | xargs -P "$forks" -n 1 sh "$work/direct-one.sh" ||
    { echo "fleet-bench: a direct update failed" >&2; exit 1; }
  end=$(date +%s.%N)
  python3 -c "print('%.1f' % ($end - $start))"
}

one=$(run single 1)
fleet=$(run bmcs "$count")
floor=$(direct)
updated=$(grep -o "bmc[0-9]*: 1.0.0 -> 2.0.0 (image 2.0.0): updated" "$work/bmcs.out" | sort -u | wc -l)
echo "one BMC through the play: ${one} s"
echo "$count BMCs through the play with forks=$forks: ${fleet} s ($updated updated)"
echo "the same $count updates started directly, xargs -P $forks: ${floor} s"
python3 -c "print('ratio play / direct: %.3f' % ($fleet / $floor))"
