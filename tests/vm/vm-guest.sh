#!/bin/bash
# Runs one command of tarvikw32 inside a small guest on an emulated machine
# whose KCS interface (0xCA2/0xCA3) is served by bmcsim, and prints the
# guest's output and the command's exit code.
#
#   vm-guest.sh BUILD_DIR KERNEL_ROOT WORK_DIR "COMMAND" [bmcsim options...]
#
# KERNEL_ROOT is an unpacked kernel package (boot/vmlinuz-*, lib/modules/*).
# WORK_DIR is made for this run and removed after it. The guest's exit code
# is the command's; 77 means the guest could not be started (a skip).
set -u
build=$1 kernel_root=$2 work=$3 command=$4
shift 4
guest_limit_s=${TARVIK_VM_LIMIT_S:-150}

skip() { echo "vm: SKIP: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
command -v cpio >/dev/null || skip "cpio is not installed"
vmlinuz=$(ls "$kernel_root"/boot/vmlinuz-* 2>/dev/null | head -1)
[ -n "$vmlinuz" ] || skip "no unpacked kernel under $kernel_root"
modules=$(ls -d "$kernel_root"/lib/modules/*/kernel 2>/dev/null | head -1)
[ -n "$modules" ] || skip "no kernel modules under $kernel_root"

# TARVIK_VM_MACHINE=usb: the machine also has an xHCI controller and a
# monitor socket through which bmcsim plugs the scratchpad disk; the guest
# gets the USB storage and FAT modules and the host's udev daemon with its
# storage rules, so the disk is found as on any Linux host.
usb_module_file() {
    local name=$1
    find "$modules" \( -name "$name.ko*" -o -name "${name//_/-}.ko*" -o -name "${name//-/_}.ko*" \) | head -1
}
# A module and, before it, the modules it depends on, into the guest.
usb_add_module() {
    local name=${1//-/_} file target dependency
    case " $usb_modules_added " in *" $name "*) return 0 ;; esac
    file=$(usb_module_file "$1")
    [ -n "$file" ] || { echo "vm: the kernel package has no $1 module"; return 1; }
    target=$(basename "$file")
    target=$root/modules/usb/${target%.*}.ko
    case $file in
    *.xz) xz -dc "$file" >"$target" ;;
    *.zst) zstd -qdc "$file" >"$target" ;;
    *) cp "$file" "$target" ;;
    esac
    usb_modules_added="$usb_modules_added $name"
    for dependency in $(tr '\0' '\n' <"$target" | sed -n 's/^depends=//p' | head -1 | tr ',' ' '); do
        usb_add_module "$dependency" || return 1
    done
    basename "$target" >>"$root/modules/usb/order"
}
usb_guest_setup() {
    local udevadm rules module
    udevadm=$(command -v udevadm || ls /lib/systemd/systemd-udevd 2>/dev/null)
    rules=$(ls /lib/udev/rules.d/60-persistent-storage.rules /usr/lib/udev/rules.d/60-persistent-storage.rules 2>/dev/null | head -1)
    [ -n "$udevadm" ] && [ -n "$rules" ] || skip "udev is not installed (tests/vm/install-vm-deps.sh)"
    command -v mkfs.vfat >/dev/null || [ -x /usr/sbin/mkfs.vfat ] || [ -x /sbin/mkfs.vfat ] || skip "dosfstools is not installed"
    command -v mcopy >/dev/null || skip "mtools is not installed"
    mkdir -p "$root/modules/usb" "$root/etc/udev/rules.d" "$root/run" || exit 1
    : >"$root/modules/usb/order"
    usb_modules_added=""
    for module in xhci_pci usb_storage sd_mod vfat nls_cp437 nls_ascii; do
        usb_add_module "$module" || skip "the kernel package lacks a USB storage module"
    done
    copy_with_libraries "$(readlink -f "$udevadm")" "$root/bin/udevadm" || exit 1
    ln -s udevadm "$root/bin/systemd-udevd"
    cp "$rules" "$root/etc/udev/rules.d/" || exit 1
    cat >"$root/usb-setup" <<'SETUP'
mount -t tmpfs run /run
while read -r module; do
    case $module in usb-storage.ko | usb_storage.ko) insmod /modules/usb/$module delay_use=0 ;; *) insmod /modules/usb/$module ;; esac
done </modules/usb/order
/bin/systemd-udevd --daemon --resolve-names=never 2>/dev/null
udevadm settle --timeout=10
SETUP
}
# The emulator's side of it: the controller the disk is plugged on, and
# the monitor socket bmcsim is told about.
usb_machine_devices() {
    usb_devices=(-device qemu-xhci,id=xhci -qmp "unix:$work/qmp.sock,server=on,wait=off")
    usb_bmcsim_options=(--qemu-qmp "$work/qmp.sock" --qemu-usb-bus xhci.0)
}
# What went wrong with the disk on bmcsim's side (a plug the monitor refused).
usb_report_disk_problems() {
    [ "${TARVIK_VM_MACHINE:-kcs}" = usb ] || return 0
    grep "USB disk" "$work/bmcsim.log" 2>/dev/null
    return 0
}

mkdir -p "$work" || exit 1
bmcsim_pid=""
qemu_pid=""
. "$(dirname "$0")/processes.sh"
cleanup() {
    stop_started "$qemu_pid" "$bmcsim_pid"
    rm -rf "$work"
}
trap cleanup EXIT

# The guest's root: busybox, the program with its Bindery, the libraries
# they load, the IPMI modules and an init that runs the command.
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,modules,opt/tarvik/bin} || exit 1
copy_with_libraries() {
    local file=$1 target=$2
    cp "$file" "$target" || return 1
    ldd "$file" 2>/dev/null | grep -o '/[^ ]*' | while read -r library; do
        mkdir -p "$root$(dirname "$library")"
        cp -L "$library" "$root$library"
    done
}
copy_with_libraries "$(command -v busybox)" "$root/bin/busybox" || skip "busybox is not installed"
copy_with_libraries "$build/bin/tarvikw32" "$root/opt/tarvik/bin/tarvikw32" || exit 1
for library in "$build"/Bindery/*/*.so; do
    folder=$root/opt/tarvik/Bindery/$(basename "$(dirname "$library")")
    mkdir -p "$folder" && copy_with_libraries "$library" "$folder/" || exit 1
done
for module in ipmi_msghandler ipmi_si ipmi_devintf; do
    found=$(find "$modules" -name "$module.ko*" | head -1)
    [ -n "$found" ] || skip "the kernel package has no $module module"
    case $found in
    *.xz) xz -dc "$found" >"$root/modules/$module.ko" ;;
    *.zst) zstd -qdc "$found" >"$root/modules/$module.ko" ;;
    *) cp "$found" "$root/modules/$module.ko" ;;
    esac
done
usb_devices=()
usb_bmcsim_options=()
if [ "${TARVIK_VM_MACHINE:-kcs}" = usb ]; then
    usb_guest_setup
    usb_machine_devices
fi
mkdir -p "$root/opt/tarvik/images"
cp "$work"/../images/*.bin "$root/opt/tarvik/images/" 2>/dev/null
cp "$(dirname "$0")/../../sim/examples/tarvik-sim.cfg" "$root/opt/tarvik/" || exit 1
printf '%s\n' "$command" >"$root/command"
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in ipmi_msghandler ipmi_si ipmi_devintf; do insmod /modules/$module.ko; done
[ -f /usb-setup ] && . /usb-setup
cd /opt/tarvik/bin
echo "vm: command start"
sh /command
echo "vm: exit code $?"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz" || exit 1

# bmcsim behind the emulated KCS device, on a port of its own.
TMPDIR=$work "$build/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --qemu-bmc 127.0.0.1:0 \
    --qemu-bmc-port-file "$work/qemu-bmc.port" --trace-file "$work/trace" "${usb_bmcsim_options[@]}" "$@" >"$work/bmcsim.log" 2>&1 &
bmcsim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/bmcsim.sock.pid" ] && break
    kill -0 "$bmcsim_pid" 2>/dev/null || break
    sleep 0.05
done
[ -s "$work/qemu-bmc.port" ] || { cat "$work/bmcsim.log"; echo "vm: bmcsim did not start"; exit 1; }
port=$(cat "$work/qemu-bmc.port")

# TARVIK_VM_MACHINE=no-kcs: a machine without the KCS interface and its BMC.
kcs_devices=(-chardev "socket,id=ipmi0,host=127.0.0.1,port=$port,reconnect=1"
    -device ipmi-bmc-extern,chardev=ipmi0,id=bmc0 -device isa-ipmi-kcs,bmc=bmc0)
[ "${TARVIK_VM_MACHINE:-kcs}" = no-kcs ] && kcs_devices=()
# TARVIK_VM_MACHINE=no-bmc: the KCS interface whose external BMC never
# connects: the emulator listens on a socket of the run that nobody opens,
# and answers every request on the interface itself with 0xD2.
kcs_devices_without_bmc() {
    kcs_devices=(-chardev "socket,id=ipmi0,path=$work/no-bmc.sock,server=on,wait=off"
        -device ipmi-bmc-extern,chardev=ipmi0,id=bmc0 -device isa-ipmi-kcs,bmc=bmc0)
}
[ "${TARVIK_VM_MACHINE:-kcs}" = no-bmc ] && kcs_devices_without_bmc
accel=tcg
[ -w /dev/kvm ] && [ -z "${TARVIK_VM_TCG:-}" ] && accel=kvm
timeout "$guest_limit_s" qemu-system-x86_64 -machine pc,accel=$accel -m 256 -nographic -no-reboot -nic none \
    -kernel "$vmlinuz" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" \
    "${kcs_devices[@]}" "${usb_devices[@]}" </dev/null >"$work/console.log" 2>&1 &
qemu_pid=$!
wait "$qemu_pid"
qemu_rc=$?
qemu_pid=""
tr -d '\r' <"$work/console.log"
echo "vm: bmcsim trace:"
cat "$work/trace" 2>/dev/null
usb_report_disk_problems
grep -q "vm: command start" "$work/console.log" || {
    [ "$qemu_rc" -eq 124 ] && { echo "vm: the guest did not come up within ${guest_limit_s}s"; exit 1; }
    skip "the guest did not start (qemu exit $qemu_rc)"
}
code=$(tr -d '\r' <"$work/console.log" | sed -n 's/^vm: exit code \([0-9]*\)$/\1/p' | tail -1)
[ -n "$code" ] || { echo "vm: the command did not finish within ${guest_limit_s}s"; exit 1; }
exit "$code"
