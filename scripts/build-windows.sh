#!/usr/bin/env bash
# Cross-builds the 32-bit Windows program (mingw-w64, i686) into build-win32/
# and runs its tests under wine. Installs what a fresh Debian machine lacks:
# the i386 architecture, wine with its 32-bit half and the mingw compiler.
# Usage: scripts/build-windows.sh [--install-only]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win32

packages=(wine wine32 g++-mingw-w64-i686 googletest cmake make)

install_missing() {
  local missing=() package
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing
[ "${1:-}" = "--install-only" ] && exit 0
