#!/usr/bin/env bash
# Wall time of a fleet update: ansible-playbook with the tarvik.bmc
# collection updates 50 simulated BMCs (bmcsim --lan on loopback addresses)
# with forks=10, against ten times the time of updating one of them the same
# way; prints the ratio (1.0 would mean the ten forks gained nothing). A
# benchmark, not a test. Usage: bench/fleet-bench.sh [build folder] [BMCs] [forks]
set -euo pipefail

source_root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$source_root/build}" && pwd)"
count="${2:-50}"
forks="${3:-10}"
for tool in ansible-playbook ansible-galaxy busybox python3; do
  command -v "$tool" >/dev/null || { echo "fleet-bench: $tool is not installed" >&2; exit 1; }
done
for needed in sim/bin/bmcsim bin/tarvikw32 bin/tarvikimg Bindery/LanDrv/liblandrv.so; do
  [ -e "$build/$needed" ] || { echo "fleet-bench: missing $build/$needed (build first)" >&2; exit 1; }
done

work="$(mktemp -d /tmp/tarvik-fleet-bench.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
umask 077

net="127.$((RANDOM % 200 + 30)).$((RANDOM % 250 + 1))"
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
http_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
password="bench-$(head -c 9 /dev/urandom | base64 | tr -d '/+=')"
echo "bench $password" >"$work/users"
mkdir -p "$work/served"
"$build/bin/tarvikimg" -o "$work/served/fw.bin" --fw-version 2.0.0 --partition size=131072,seed=4 >/dev/null
busybox httpd -f -p "127.0.0.1:$http_port" -h "$work/served" &
pids+=($!)

# BMC 0 is the one timed alone; 1 to count form the fleet.
for index in $(seq 0 "$count"); do
  "$build/sim/bin/bmcsim" --socket "$work/sim$index.sock" --pid-file "$work/sim$index.pid" \
    --ready-time-ms 200 --flash-time-ms 1000 --reset-time-ms 1000 --firmware-version 1.0.0 \
    --lan "$net.$((index + 1)):$port" --lan-users "$work/users" >"$work/sim$index.log" 2>&1 &
  pids+=($!)
done
for index in $(seq 0 "$count"); do
  for _ in $(seq 200); do
    [ -s "$work/sim$index.pid" ] && break
    sleep 0.05
  done
done

(cd "$source_root/ansible/tarvik/bmc" && ansible-galaxy collection build --force --output-path "$work" >/dev/null)
ansible-galaxy collection install -p "$work/collections" "$work"/tarvik-bmc-*.tar.gz >/dev/null 2>&1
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
export ANSIBLE_COLLECTIONS_PATH="$work/collections" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=False
export ANSIBLE_LOCAL_TEMP="$work/ansible-local" ANSIBLE_REMOTE_TEMP="$work/ansible-remote"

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

one=$(run single 1)
fleet=$(run bmcs "$count")
updated=$(grep -o "bmc[0-9]*: 1.0.0 -> 2.0.0 (image 2.0.0): updated" "$work/bmcs.out" | sort -u | wc -l)
echo "one BMC: ${one} s; $count BMCs with forks=$forks: ${fleet} s ($updated updated)"
python3 -c "print('ratio %d BMCs / (10 x one BMC): %.2f' % ($count, $fleet / (10 * $one)))"
