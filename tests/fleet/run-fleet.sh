#!/usr/bin/env bash
# The collection with real Ansible against real simulated BMCs: ansible-playbook
# over an inventory of bmcsim --lan instances on loopback addresses of this
# run, the image served by a loopback http server. Checks that every BMC is
# updated, that a second run changes nothing and sends no update command,
# that --check flashes nothing, that a BMC failing mid-batch stops the play
# by the failure percentage with its text, that a BMC which does not run the
# image's version after a successful run fails, that a password the
# configuration file cannot carry is refused, and that the password shows
# nowhere. Exit 77 (skipped) when Ansible is missing.
# Usage: run-fleet.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
source_root="$(cd "$2" && pwd)"
. "$source_root/tests/fleet/fleet-common.sh"
fleet_require_tools "fleet test skipped" 77 ansible-playbook ansible-galaxy busybox python3

bmc_count=5
work="$(mktemp -d /tmp/tarvik-fleet.XXXXXX)"
sim_pids=()
http_pid=""
ps_pid=""
cleanup() {
  fleet_stop "${sim_pids[@]}" "$http_pid" "$ps_pid"
  rm -rf "$work"
}
trap cleanup EXIT
umask 077

fail() {
  echo "fleet test FAILED: $*"
  exit 1
}

# Loopback addresses and a port of this run: 127.A.B.1 to 127.A.B.N.
net="$(fleet_loopback_net)"
port="$(fleet_free_port udp)"
http_port="$(fleet_free_port tcp)"
password="$(fleet_password fleet)"
echo "fleet $password" >"$work/users"

mkdir -p "$work/served" "$work/images"
for version in 2.0.0 3.0.0; do
  "$build/bin/tarvikimg" -o "$work/served/fw-$version.bin" --fw-version "$version" \
    --partition size=131072,seed=2 >/dev/null
done
busybox httpd -f -p "127.0.0.1:$http_port" -h "$work/served" &
http_pid=$!

# bmcsim N [more options]: (re)starts simulated BMC N.
start_bmc() {
  local index="$1"
  shift
  "$build/sim/bin/bmcsim" --socket "$work/sim$index.sock" --pid-file "$work/sim$index.pid" \
    --trace-file "$work/trace$index" --ready-time-ms 200 --flash-time-ms 1000 --reset-time-ms 1000 \
    --lan "$net.$index:$port" --lan-users "$work/users" "$@" >>"$work/sim$index.log" 2>&1 &
  sim_pids[index]=$!
  for _ in $(seq 100); do
    [ -s "$work/sim$index.pid" ] && return 0
    sleep 0.05
  done
  fail "bmcsim $index did not start: $(cat "$work/sim$index.log")"
}
stop_bmc() {
  fleet_stop "${sim_pids[$1]}"
  sim_pids[$1]=""
}
for index in $(seq "$bmc_count"); do
  start_bmc "$index" --firmware-version 1.0.0
done

fleet_install_collection

{
  echo "[bmcs]"
  for index in $(seq "$bmc_count"); do
    echo "bmc$index bmc_address=$net.$index"
  done
  echo "[bmcs:vars]"
  echo "bmc_user=fleet"
  echo "bmc_password=$password"
} >"$work/inventory"
cat >"$work/vars.yml" <<VARS
fleet_program: $build/bin/tarvikw32
fleet_environment:
  TARVIK_LANDRV_PORT: "$port"
fleet_config:
  FwRebootWaitingTime: 8
  FwUpdateWaitingTime: 60
  InitialConnectionDelayTime: 0
  FirmwareUpdateRetry: 0
  IPMICommandRetry: 1
VARS

# An operator's own playbook, as the README shows it: batches of one, two
# and two, and a stop once more than 20 percent of a batch failed.
cat >"$work/own-fleet.yml" <<'PLAY'
- name: Update the BMC firmware, canary first
  hosts: bmcs
  gather_facts: false
  serial: [1, 2, 2]
  max_fail_percentage: 20
  roles:
    - tarvik.bmc.fleet
PLAY

# playbook NAME VERSION [more ansible-playbook arguments]: output in
# $work/NAME.out; the collection's playbook unless $play names another.
play=tarvik.bmc.update_fleet
playbook() {
  local name="$1" version="$2"
  shift 2
  set +e
  timeout 300 ansible-playbook -i "$work/inventory" "$play" -e "@$work/vars.yml" \
    -e "fleet_uri=http://127.0.0.1:$http_port/fw-$version.bin" -e "fleet_image=$work/served/fw-$version.bin" \
    "$@" >"$work/$name.out" 2>&1
  status=$?
  set -e
}
# served INDEX "NETFNLUN CMD": how many of those requests BMC INDEX has served.
served() {
  grep -c " $2 " "$work/trace$1" || true
}
expect_line() {
  grep -qF -- "$2" "$work/$1.out" || {
    cat "$work/$1.out"
    fail "$1: no line '$2'"
  }
}

# A process-list watcher: every command line of the machine while the
# playbooks run, so a password on one would be caught.
(while true; do ps -eo args >>"$work/processes" 2>/dev/null; sleep 0.2; done) &
ps_pid=$!

# 1: every BMC updated, a canary of one, then the rest.
playbook first 2.0.0 -e '{"fleet_serial": [1, 4]}' -v
[ "$status" = 0 ] || { cat "$work/first.out"; fail "first run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line first "bmc$index: 1.0.0 -> 2.0.0 (image 2.0.0): updated"
  [ "$(served "$index" "20 20")" = 1 ] || fail "bmc$index: not one Update Firmware in the first run"
done

# 2: the same again changes nothing and sends no update command.
playbook second 2.0.0 -v
[ "$status" = 0 ] || { cat "$work/second.out"; fail "second run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line second "bmc$index: 2.0.0 -> 2.0.0 (image 2.0.0): unchanged"
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: an update was opened in the second run"
done
grep -qE 'changed=[1-9]' "$work/second.out" && fail "second run reports a change: $(grep changed= "$work/second.out")"

# 3: --check with a newer image says what would happen and flashes nothing.
playbook check 3.0.0 --check
[ "$status" = 0 ] || { cat "$work/check.out"; fail "check run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line check "bmc$index: 2.0.0 -> 2.0.0 (image 3.0.0): would be updated"
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: --check opened an update"
done

# 4: BMC 3 cannot fetch the image; it fails in the second batch (one of
# two, over 20 percent), which stops the play before the third batch.
stop_bmc 3
start_bmc 3 --firmware-version 2.0.0 --fault server-unreachable
play="$work/own-fleet.yml" playbook failing 3.0.0
[ "$status" != 0 ] || fail "the run with a failing BMC succeeded"
expect_line failing "bmc1: 2.0.0 -> 3.0.0 (image 3.0.0): updated"
expect_line failing "bmc2: 2.0.0 -> 3.0.0 (image 3.0.0): updated"
expect_line failing "bmc3: 2.0.0 -> - (image 3.0.0): FAILED: The update failed (result 280): Failed to Copy Firmware Image File"
for index in 4 5; do
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: updated after the batch that failed"
done
grep -q "bmc4: .*updated" "$work/failing.out" && fail "bmc4 reported as updated"

# 5: a run the program ends successfully, after which the BMC still runs
# its old firmware: failed, with both versions.
stop_bmc 3
start_bmc 3 --firmware-version 2.0.0 --fault old-version
playbook old 3.0.0 --limit bmc3
[ "$status" != 0 ] || fail "the BMC that kept its old firmware passed"
expect_line old "The update ended successfully but the BMC runs 2.0.0, not the image's 3.0.0"

# 6: a password the configuration file cannot carry is refused, never
# put on a command line instead.
hashed="$password#x"
echo "bmc_password: '$hashed'" >"$work/hashed.yml"
playbook hashed 3.0.0 --limit bmc1 -e "@$work/hashed.yml"
[ "$status" != 0 ] || fail "a password with a '#' was accepted"
expect_line hashed "password holds a '#', which starts a comment in the configuration file"

fleet_stop "$ps_pid"
ps_pid=""
for file in "$work"/*.out "$work/processes"; do
  if grep -qF -e "$password" -e "$hashed" "$file"; then
    fail "the password shows in $(basename "$file")"
  fi
done
echo "fleet test passed: $bmc_count BMCs on $net.1-$bmc_count port $port"
