#!/usr/bin/env bash
# Runs one scenario of scenarios.txt in a guest and checks its exit code and
# output. 77: skipped (printed reason), as the guest runner says.
#   tests/vm/run-scenario.sh BUILD_DIR NAME
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1 name=$2
line=$(grep -E "^$name \|" "$here/scenarios.txt") || { echo "vm: no scenario $name"; exit 1; }
IFS='|' read -r _ command expected pattern options machine direct <<<"$line"
trim() { sed 's/^ *//; s/ *$//' <<<"$1"; }
command=$(trim "$command") expected=$(trim "$expected") pattern=$(trim "$pattern") options=$(trim "$options") machine=$(trim "${machine:-kcs}")
direct=$(trim "${direct:-}")

kernel_root=${TARVIK_VM_KERNEL_ROOT:-$build/vm-kernel}
[ -d "$kernel_root" ] || { echo "vm: SKIP: no unpacked kernel at $kernel_root (tests/vm/install-vm-deps.sh $build)"; exit 77; }
run=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-vm.XXXXXX")
image_server_pid=""
direct_pid=""
. "$here/processes.sh"
stop_scenario() {
    stop_started "$direct_pid" "$image_server_pid"
    rm -rf "$run"
}
trap stop_scenario EXIT
mkdir -p "$run/images"
"$build/bin/tarvikimg" -o "$run/images/fw-1.2.0.bin" --fw-version 1.2.0 --partition size=65536 >/dev/null || exit 1

# @IMAGE-SERVER@: an http server on the host's loopback that serves the
# images; bmcsim fetches from it for the guest and for the direct run.
start_image_server() {
    command -v python3 >/dev/null || { echo "vm: SKIP: python3 is not installed (the image server)"; exit 77; }
    python3 -u -m http.server --bind 127.0.0.1 --directory "$run/images" 0 >"$run/image-server.log" 2>&1 &
    image_server_pid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$run/image-server.log")
        [ -n "$port" ] && { image_server=http://127.0.0.1:$port; return 0; }
        sleep 0.05
    done
    cat "$run/image-server.log"
    echo "vm: $name: the image server did not start"
    exit 1
}
case $command in *@IMAGE-SERVER@*)
    start_image_server
    command=${command//@IMAGE-SERVER@/$image_server} ;;
esac

read -r -a extra <<<"${options//@SOURCE@/$here/../..}"
# The same scenario against bmcsim directly, beside the guest (it mostly
# waits): with the guest's bmcsim options, none (no simulator), or options
# of its own.
counterpart=same direct_extra=("${extra[@]}")
case $direct in
none) counterpart=none direct_extra=() ;;
--*) read -r -a direct_extra <<<"${direct//@SOURCE@/$here/../..}" ;;
esac
# The guest's plugged USB disk is, directly, the one bmcsim presents under a sysroot.
[ "$machine" = usb ] && [ "$counterpart" = same ] && counterpart=usb
"$here/direct-run.sh" "$build" "$run/direct" "$run/images" "$counterpart" "$command" "${direct_extra[@]}" \
    >"$run/direct-output" 2>&1 &
direct_pid=$!
TARVIK_VM_TCG=1 TARVIK_VM_MACHINE=${machine:-kcs} "$here/vm-guest.sh" "$build" "$kernel_root" "$run/guest" "$command" \
    "${extra[@]}" >"$run/guest-output"
code=$?
cat "$run/guest-output"
[ "$code" -eq 77 ] && exit 77
[ "$code" -eq "$expected" ] || { echo "vm: $name: exit code $code, expected $expected"; exit 1; }
grep -Eq -- "$pattern" "$run/guest-output" || { echo "vm: $name: no line matching: $pattern"; exit 1; }
wait "$direct_pid"
direct_code=$?
direct_pid=""
"$here/compare-runs.sh" "$name" "$run/guest-output" "$code" "$run/direct-output" "$direct_code" || exit 1
echo "vm: $name: passed"
