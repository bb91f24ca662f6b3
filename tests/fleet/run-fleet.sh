#!/usr/bin/env bash
# The collection with real Ansible against real simulated BMCs: ansible-playbook
# over an inventory of bmcsim --lan instances on loopback addresses of this
# run, on a port of this run (the module's port), the image served by a
# loopback http server. Checks that every BMC is updated (with --diff: the
# versions before and after), that a second run changes nothing and sends
# no update command, that --check flashes nothing and names the image's
# version as the one after, that a pinned checksum the image or the served
# bytes do not have fails before any request reaches the BMC, that a BMC
# failing mid-batch stops the play by the failure percentage with its text
# on one report line and in the CSV report, that a BMC which does not run
# the image's version after a successful run fails, that a password the
# configuration file cannot carry is refused, that a module stopped by
# SIGTERM mid-update ends the program and leaves no file, and that the
# password shows nowhere. Exit 77 (skipped) when Ansible is missing.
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
killed_pid=""
cleanup() {
  # The playbook run in the background first: timeout passes the stop on.
  fleet_stop "$killed_pid" "${sim_pids[@]}" "$http_pid" "$ps_pid"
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
fleet_port: $port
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

# 1: every BMC updated, a canary of one, then the rest; the pinned
# checksum matches the image and what the server serves.
checksum="sha256:$(sha256sum "$work/served/fw-2.0.0.bin" | cut -d' ' -f1)"
playbook first 2.0.0 -e '{"fleet_serial": [1, 4]}' -e "fleet_image_checksum=$checksum" -v --diff
[ "$status" = 0 ] || { cat "$work/first.out"; fail "first run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line first "bmc$index: 1.0.0 -> 2.0.0 (image 2.0.0): updated"
  [ "$(served "$index" "20 20")" = 1 ] || fail "bmc$index: not one Update Firmware in the first run"
done
expect_line first "-version: 1.0.0"
expect_line first "+version: 2.0.0"

# 2: the same again changes nothing and sends no update command.
playbook second 2.0.0 -v
[ "$status" = 0 ] || { cat "$work/second.out"; fail "second run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line second "bmc$index: 2.0.0 -> 2.0.0 (image 2.0.0): unchanged"
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: an update was opened in the second run"
done
grep -qE 'changed=[1-9]' "$work/second.out" && fail "second run reports a change: $(grep changed= "$work/second.out")"

# 3: --check with a newer image says what would happen and flashes nothing.
playbook check 3.0.0 --check --diff
[ "$status" = 0 ] || { cat "$work/check.out"; fail "check run exited $status"; }
for index in $(seq "$bmc_count"); do
  expect_line check "bmc$index: 2.0.0 -> 3.0.0 (image 3.0.0): would be updated"
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: --check opened an update"
done
expect_line check "+version: 3.0.0"

# 3b: a pinned checksum that the image file or the served bytes lack fails
# with both sums before BMC 1 gets any request. Cases: name, image file,
# the URI's file, pinned checksum, the sum the message names as found.
sum_of() {
  echo "$(sha256sum "$1" | cut -d' ' -f1)"
}
zeros="$(printf '0%.0s' $(seq 64))"
while read -r name image served pinned found; do
  before_lines="$(wc -l <"$work/trace1")"
  playbook "$name" 3.0.0 --limit bmc1 -e "fleet_image=$work/served/$image" \
    -e "fleet_uri=http://127.0.0.1:$http_port/$served" -e "fleet_image_checksum=sha256:$pinned"
  [ "$status" != 0 ] || fail "$name: the run with a checksum that does not match passed"
  expect_line "$name" "image_checksum sha256:$pinned does not match"
  expect_line "$name" "(sha256:$found); nothing was sent to the BMC"
  [ "$(wc -l <"$work/trace1")" = "$before_lines" ] || fail "$name: BMC 1 got a request"
done <<CASES
pinned-file fw-3.0.0.bin fw-3.0.0.bin $zeros $(sum_of "$work/served/fw-3.0.0.bin")
pinned-served fw-3.0.0.bin fw-2.0.0.bin $(sum_of "$work/served/fw-3.0.0.bin") $(sum_of "$work/served/fw-2.0.0.bin")
CASES
expect_line pinned-served "does not match what uri serves"

# 4: BMC 3 cannot fetch the image; it fails in the second batch (one of
# two, over 20 percent), which stops the play before the third batch.
stop_bmc 3
start_bmc 3 --firmware-version 2.0.0 --fault server-unreachable
# Its final report has two lines; its report line is still one, and the
# CSV report holds every host of the play.
play="$work/own-fleet.yml" playbook failing 3.0.0 -e "fleet_report_csv=$work/report.csv"
[ "$status" != 0 ] || fail "the run with a failing BMC succeeded"
expect_line failing "bmc1: 2.0.0 -> 3.0.0 (image 3.0.0): updated"
expect_line failing "bmc2: 2.0.0 -> 3.0.0 (image 3.0.0): updated"
failed_text="The update failed (result 280): Failed to Copy Firmware Image File; Retry Limit Reached"
expect_line failing "\"bmc3: 2.0.0 -> - (image 3.0.0): FAILED: $failed_text\""
for index in 4 5; do
  [ "$(served "$index" "20 17")" = 1 ] || fail "bmc$index: updated after the batch that failed"
done
grep -q "bmc4: .*updated" "$work/failing.out" && fail "bmc4 reported as updated"
[ -f "$work/report.csv" ] || fail "no CSV report"
[ "$(stat -c %a "$work/report.csv")" = 600 ] || fail "the CSV report is not 0600"
# Each row: host, address, before, after, image, result, reason; the
# duration is a number of seconds for a host that ran.
cut -d, -f1-7 "$work/report.csv" >"$work/report-fields.csv"
cat >"$work/report-expected.csv" <<ROWS
host,address,before,after,image,result,reason
"bmc1","$net.1","2.0.0","3.0.0","3.0.0","updated",""
"bmc2","$net.2","2.0.0","3.0.0","3.0.0","updated",""
"bmc3","$net.3","2.0.0","","3.0.0","failed","$failed_text"
"bmc4","$net.4","","","","not run",""
"bmc5","$net.5","","","","not run",""
ROWS
diff "$work/report-expected.csv" "$work/report-fields.csv" || fail "the CSV report differs (above)"
grep -qE '^"bmc1",.*,"[0-9]+\.[0-9]+"$' "$work/report.csv" || fail "bmc1's CSV row has no duration: $(cat "$work/report.csv")"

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

# 7: the module stopped by SIGTERM mid-update (BMC 2 never gets ready, so
# the program polls with the update open). By then the configuration file
# is gone; the program gets one SIGTERM, cancels the update and ends, and
# no file of the module is left.
stop_bmc 2
start_bmc 2 --firmware-version 2.0.0 --fault never-ready
mkdir "$work/module-tmp"
printf 'fleet_environment:\n  TMPDIR: "%s"\n' "$work/module-tmp" >"$work/killed-vars.yml"
opened="$(served 2 "20 17")"
timeout 300 ansible-playbook -i "$work/inventory" "$play" -e "@$work/vars.yml" -e "@$work/killed-vars.yml" \
  -e "fleet_uri=http://127.0.0.1:$http_port/fw-3.0.0.bin" -e "fleet_image=$work/served/fw-3.0.0.bin" \
  --limit bmc2 >"$work/killed.out" 2>&1 &
killed_pid=$!
for _ in $(seq 300); do
  [ "$(served 2 "20 17")" != "$opened" ] && break
  sleep 0.1
done
[ "$(served 2 "20 17")" != "$opened" ] || fail "the update on BMC 2 did not open: $(cat "$work/killed.out")"
program_pid="$(ps -eo pid=,args= | awk -v program="$build/bin/tarvikw32" -v folder="-cfg=$work/module-tmp/tarvik-bmc-" \
  '$2 == program && index($0, folder) { print $1 }')"
[ -n "$program_pid" ] || fail "no running program with its configuration in the module's folder"
module_pid="$(ps -o ppid= -p "$program_pid" | tr -d ' ')"
folder="$(ls -d "$work"/module-tmp/tarvik-bmc-*)"
[ -d "$folder" ] || fail "the module has no private folder"
[ ! -e "$folder/tarvik.cfg" ] || fail "the configuration file is still there once the program has read it"
kill -TERM "$module_pid"
status=0
wait "$killed_pid" || status=$?
killed_pid=""
[ "$status" != 0 ] || fail "the stopped module succeeded"
expect_line killed "Stopped by SIGTERM; the program ended with result 58"
kill -0 "$program_pid" 2>/dev/null && fail "the program runs on after the module was stopped"
[ -z "$(ls -A "$work/module-tmp")" ] || fail "the stopped module left $(ls -A "$work/module-tmp")"
[ "$(served 2 "20 15")" = 1 ] || fail "the stopped program did not cancel the update"

fleet_stop "$ps_pid"
ps_pid=""
for file in "$work"/*.out "$work/processes"; do
  if grep -qF -e "$password" -e "$hashed" "$file"; then
    fail "the password shows in $(basename "$file")"
  fi
done
echo "fleet test passed: $bmc_count BMCs on $net.1-$bmc_count port $port"
