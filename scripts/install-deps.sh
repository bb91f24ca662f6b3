#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (and any named
# as arguments), only when one of them is missing, so a fresh machine gets
# everything and a prepared one pays nothing.
set -euo pipefail

# busybox serves http to the download tests, tftpd-hpa tftp and
# python3-pyftpdlib ftp; the tests start and stop their own servers.
packages=(cmake g++ make libgtest-dev libgmock-dev zlib1g-dev busybox tftpd-hpa python3-pyftpdlib)
# The simulated BMC fetches remote images with libcurl.
packages+=(libcurl4-openssl-dev)
# RMCP+: the LAN library's crypto, and independent IPMI peers for its
# interoperability tests (clients ipmitool and ipmi-raw, the server ipmi_sim).
packages+=(libssl-dev ipmitool freeipmi-tools openipmi)
# e2fsprogs and util-linux make and attach the ext4 scratchpad of the loop
# device mount test (it skips itself where loop devices are not allowed).
packages+=(e2fsprogs util-linux)
# dosfstools and mtools make and read the FAT images of the simulator's
# emulator disk (its unit tests run with the rest of the suite).
packages+=(dosfstools mtools)
# bash-completion's helpers run the package's completion in its test; man
# renders the manual pages the build writes in theirs.
packages+=(bash-completion man-db)
# zlib checks the image CRCs; the Windows build takes it from mingw's copy.
packages+=(libz-mingw-w64-dev)
# Ansible runs the fleet collection's playbook tests and ansible-lint checks
# it; installed apart below, so a machine without them still builds and
# tests everything else (the fleet tests then skip themselves).
optional=(ansible ansible-lint)
# Callers may name more packages of their own (fuzz/run.sh: clang).
packages+=("$@")
# The partition CRC-32 from isa-l or libdeflate where the distribution has
# them; without them the build checks the partitions with zlib.
optional+=(libisal-dev libdeflate-dev)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_optional=()
for package in "${optional[@]}"; do
  installed "$package" || missing_optional+=("$package")
done

if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]} ${missing_optional[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # Installing a server package must not leave its daemon running: the
  # tests start their own servers on free loopback ports.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod +x "$policy"
    made_policy=1
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq "${missing[@]}" || status=$?
  fi
  for package in "${missing_optional[@]}"; do
    apt-get install -y -qq "$package" || echo "install-deps: $package is not available here; going on without it (its tests skip themselves)"
  done
  [ "$made_policy" = 1 ] && rm -f "$policy"
  [ "${status:-0}" = 0 ] || exit "$status"
fi

