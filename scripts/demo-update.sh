#!/usr/bin/env bash
# Shows the revision display, a whole kcs-mode firmware update and then a
# default (usb) update through the BMC's virtual scratchpad disk against the
# simulated BMC: the versions side by side, the transfer and copy
# percentages, the success lines and the tables with the new versions.
# Needs a built tree (build/, or the folder in TARVIK_BUILD_DIR); builds nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVIK_BUILD_DIR:-$root/build}"
. "$root/scripts/demo-common.sh"
demo_require_built demo-update sim/bin/bmcsim sim/bin/tarvikw32 sim/Bindery/SysDrv/libsysdrv.so bin/tarvikimg

work="$(mktemp -d /tmp/tarvik-demo.XXXXXX)"
sim_pid=""
cleanup() { demo_stop_and_clean "$sim_pid"; }
trap cleanup EXIT

# A BMC running 1.0.0 that gets ready, flashes and reboots within seconds.
# It presents its scratchpad disk under $work/sysroot, where the program
# reads the machine's disks (TARVIK_SYSROOT) instead of the real /.
mkdir -p "$work/sysroot"
"$build/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" --sysroot "$work/sysroot" \
  --firmware-version 1.0.0 --ready-time-ms 500 --flash-time-ms 4000 --reset-time-ms 2000 \
  >"$work/bmcsim.log" 2>&1 &
sim_pid=$!
demo_wait_for_bmcsim demo-update

# An image of firmware 2.1.0 with 256 KiB of payload.
"$build/bin/tarvikimg" -o "$work/fw.bin" --fw-version 2.1.0 --partition size=262144,seed=1 >/dev/null
# And 2.2.0 for the usb update that follows.
"$build/bin/tarvikimg" -o "$work/fw-usb.bin" --fw-version 2.2.0 --partition size=262144,seed=2 >/dev/null

# Short waits around the reboot, so the demo takes about twenty seconds.
cat >"$work/tarvik.cfg" <<'CFG'
# demo timings
FwRebootWaitingTime = 8
FwUpdateWaitingTime = 60
PhaseOneWaitingTime = 10
PhaseTwoWaitingTime = 30
ImageTransferWaitingTime = 2
CFG

cd "$build/sim/bin"
export TARVIK_BMCSIM_SOCKET="$work/bmcsim.sock"
set +e
echo "demo: ./tarvikw32 -r -i=fw.bin"
./tarvikw32 -r -i="$work/fw.bin" -cfg="$work/tarvik.cfg"
code=$?
if [ "$code" -eq 0 ]; then
  echo
  echo "demo: ./tarvikw32 -mode=kcs -i=fw.bin"
  ./tarvikw32 -mode=kcs -i="$work/fw.bin" -cfg="$work/tarvik.cfg"
  code=$?
fi
if [ "$code" -eq 0 ]; then
  echo
  echo "demo: ./tarvikw32 -i=fw-usb.bin   (the default type: usb)"
  TARVIK_SYSROOT="$work/sysroot" ./tarvikw32 -i="$work/fw-usb.bin" -cfg="$work/tarvik.cfg"
  code=$?
fi
set -e
echo
echo "demo-update: tarvikw32 exited with $code"
exit "$code"
