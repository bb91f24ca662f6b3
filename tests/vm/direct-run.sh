#!/bin/bash
# Runs a guest scenario's command on the host against bmcsim directly,
# through the simulator's in-band link, for comparison with the guest run:
# the same folders as in the guest (bin/ the working folder, ../Bindery,
# ../images, ../tarvik-sim.cfg), the same bmcsim options, and the same
# output form (the program's output, "vm: bmcsim trace:" and the trace).
#
#   direct-run.sh BUILD_DIR WORK_DIR IMAGES_DIR COUNTERPART "COMMAND" [bmcsim options...]
#
# COUNTERPART "same" serves the run with bmcsim and the given options;
# "usb" as well, with bmcsim presenting its scratchpad disk under a sysroot
# of the run where the program looks for it (the guest's plugged disk);
# "none" runs it where no simulator listens (a machine without a BMC the
# library can reach). Only the part of COMMAND from "./tarvikw32" on runs:
# what comes before it prepares the guest (modules unloaded) and has no
# meaning on the host. The simulator's link stands for either in-band
# library. WORK_DIR is made for this run and removed after it; the exit
# code is the program's.
set -u
build=$(cd "$1" && pwd) work=$2 images=$(cd "$3" && pwd) counterpart=$4 command=$5
shift 5
direct_limit_s=${TARVIK_VM_LIMIT_S:-150}

mkdir -p "$work/bin" "$work/Bindery/QeltDrv" || exit 1
bmcsim_pid=""
program_pid=""
. "$(dirname "$0")/processes.sh"
stop_direct_run() {
    stop_started "$program_pid" "$bmcsim_pid"
    rm -rf "$work"
}
trap stop_direct_run EXIT
trap 'exit 143' TERM INT

simulator_library=$build/sim/Bindery/SysDrv/libsysdrv.so
[ -f "$simulator_library" ] || { echo "vm: no simulator library at $simulator_library"; exit 1; }
ln -s "$build/sim/Bindery/SysDrv" "$work/Bindery/SysDrv"
ln -s "$simulator_library" "$work/Bindery/QeltDrv/libkcsdrv.so"
# A copy, not a link: the program takes its libraries from beside its own
# file, and these are the folders the guest has.
cp "$build/sim/bin/tarvikw32" "$work/bin/tarvikw32" || exit 1
ln -s "$images" "$work/images"
cp "$(dirname "$0")/../../sim/examples/tarvik-sim.cfg" "$work/" || exit 1

start_direct_bmcsim() {
    "$build/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --trace-file "$work/trace" "$@" >"$work/bmcsim.log" 2>&1 &
    bmcsim_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/bmcsim.sock.pid" ] && return 0
        kill -0 "$bmcsim_pid" 2>/dev/null || break
        sleep 0.05
    done
    cat "$work/bmcsim.log"
    echo "vm: the direct run's bmcsim did not start"
    return 1
}

case $counterpart in
same) start_direct_bmcsim "$@" || exit 1 ;;
usb) mkdir -p "$work/sysroot" && start_direct_bmcsim --sysroot "$work/sysroot" "$@" || exit 1 ;;
none) ;;
*) echo "vm: unknown direct counterpart: $counterpart"; exit 1 ;;
esac

program_command=./tarvikw32${command#*./tarvikw32}
(cd "$work/bin" && TARVIK_BMCSIM_SOCKET=$work/bmcsim.sock TARVIK_SYSROOT=$work/sysroot exec timeout "$direct_limit_s" sh -c "$program_command") \
    </dev/null >"$work/output" 2>&1 &
program_pid=$!
wait "$program_pid"
code=$?
program_pid=""
cat "$work/output"
echo "vm: bmcsim trace:"
cat "$work/trace" 2>/dev/null
[ "$code" -eq 124 ] && { echo "vm: the direct run did not finish within ${direct_limit_s}s"; exit 1; }
exit "$code"
