#!/usr/bin/env bash
# Shows a remote firmware update over RMCP+ (-n): the simulated BMC serves
# RMCP+ on a loopback address, fetches the image from a local http server,
# flashes it, resets (ending the session), and the program's LAN library
# opens a new session to read the new version.
# Needs a built tree (build/, or the folder in TARVIK_BUILD_DIR); builds nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVIK_BUILD_DIR:-$root/build}"
address=127.0.0.99
. "$root/scripts/demo-common.sh"
demo_require_built demo-lan sim/bin/bmcsim bin/tarvikw32 Bindery/LanDrv/liblandrv.so bin/tarvikimg

work="$(mktemp -d /tmp/tarvik-demo-lan.XXXXXX)"
sim_pid=""
http_pid=""
cleanup() { demo_stop_and_clean "$sim_pid" "$http_pid"; }
trap cleanup EXIT

# A fresh password for this demo only, in files only the owner can read.
umask 077
password="$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | cut -c1-12)"
echo "demo $password" >"$work/users"

mkdir -p "$work/served" "$work/bin"
ln -s "$build/Bindery" "$work/Bindery"
"$build/bin/tarvikimg" -o "$work/served/fw.bin" --fw-version 2.1.0 --partition size=262144,seed=1 >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
busybox httpd -f -p "127.0.0.1:$port" -h "$work/served" &
http_pid=$!

"$build/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" \
  --firmware-version 1.0.0 --ready-time-ms 500 --flash-time-ms 4000 --reset-time-ms 2000 \
  --lan "$address" --lan-users "$work/users" >"$work/bmcsim.log" 2>&1 &
sim_pid=$!
demo_wait_for_bmcsim demo-lan

cat >"$work/bin/tarvik.cfg" <<'CFG'
# demo timings
FwRebootWaitingTime = 8
FwUpdateWaitingTime = 60
CFG

cd "$work/bin"
set +e
echo "demo: ./tarvikw32 -mode=remote -uri=http://127.0.0.1:$port/fw.bin -n -H=$address -U=demo -P=******** -C=17 -F"
"$build/bin/tarvikw32" -mode=remote -uri="http://127.0.0.1:$port/fw.bin" -n -H="$address" -U=demo -P="$password" -C=17 -F
code=$?
set -e
echo
echo "demo-lan: tarvikw32 exited with $code"
exit "$code"
