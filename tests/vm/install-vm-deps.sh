#!/usr/bin/env bash
# What the guest runs need: the emulator, busybox, cpio, the FAT tools and
# udev for the USB disk runs, python3 for the image server of the remote
# runs, and a kernel
# package unpacked (not installed) under BUILD_DIR/vm-kernel, its ABI name
# taken from the distribution's generic kernel package.
#   tests/vm/install-vm-deps.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install-vm-deps.sh BUILD_DIR}
packages=(qemu-system-x86 busybox-static cpio mtools dosfstools udev python3)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
root=$build/vm-kernel
if ! ls "$root"/boot/vmlinuz-* >/dev/null 2>&1; then
    abi=$(apt-cache depends linux-image-amd64 | sed -n 's/.*Depends: linux-image-\([0-9][^ ]*\)$/\1/p' | head -1)
    [ -n "$abi" ] || { echo "install-vm-deps: no kernel ABI found for linux-image-amd64" >&2; exit 1; }
    download=$(mktemp -d)
    (cd "$download" && apt-get download -qq "linux-image-$abi")
    rm -rf "$root.part" && mkdir -p "$root.part"
    dpkg-deb -x "$download"/linux-image-"$abi"_*.deb "$root.part"
    rm -rf "$download" "$root" && mv "$root.part" "$root"
fi
echo "install-vm-deps: kernel $(basename "$(ls "$root"/boot/vmlinuz-*)") under $root"
