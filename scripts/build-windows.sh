#!/usr/bin/env bash
# Cross-builds the 32-bit Windows program (mingw-w64, i686) into build-win32/
# and tests it under wine: the unit tests of every module as Windows
# programs, then the command-line and end-to-end tests of the Linux build
# (build/, or the folder given) against the .exe and bmcsim on loopback.
# Installs what a fresh Debian machine lacks first: the i386 architecture,
# wine with its 32-bit half, the mingw compiler and GoogleTest's sources.
# Usage: scripts/build-windows.sh [linux-build-dir] | --install-only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-win32
linux_build="${1:-build}"
jobs=6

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

started=$(date +%s)
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DTARVIK_WERROR=ON)
cmake --preset windows "${extra[@]}" >/dev/null
cmake --build --preset windows -j"$jobs"

# A wine prefix of this build's own; no debugger window on a crash, no
# questions about Mono or Gecko. One wineserver stays up for the whole run
# (-p) instead of starting anew for every process.
export WINEPREFIX="$root/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# (exit status 2: this prefix's server already runs)
wineserver -p 60 || [ $? -eq 2 ]
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT
# The first Windows process starts wine's own services, which keep the
# standard streams they inherit: start them here on /dev/null, so no test
# runner waits for them to close its output pipe.
wine cmd /c exit </dev/null >/dev/null 2>&1

echo "== Windows unit tests under wine"
ctest --test-dir "$build" -j2 --output-on-failure --timeout 300

# The program-running tests come from the Linux build: bmcsim, the image
# tool and the loopback servers run on Linux, the program is the .exe.
echo "== Command-line and end-to-end tests against $build/bin/tarvikw32.exe"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux_build" -j"$jobs" --target tarvik_cli_tests tarvik_e2e_update_tests tarvik_e2e_revision_tests
# The usb updates onto a laid-out Linux machine are left out; those onto a
# wine drive letter run on their own below.
TARVIK_WINDOWS_BUILD="$root/$build" ctest --test-dir "$linux_build" -L '^(cli|e2e_update|e2e_revision)$' \
  -E '^(UsbUpdateRun|UsbUpdateUnderWine)\.' -j4 --output-on-failure --timeout 300

# RMCP+ from the .exe through landrv-win32.dll (Winsock, CNG) to bmcsim's
# LAN side on loopback: a session with every carried suite, the library's
# refusal reasons, and remote updates through the graceful reset and the
# new session. The other interoperability cases run Linux peers only.
echo "== RMCP+ runs against $build/bin/tarvikw32.exe and bmcsim --lan"
cmake --build "$linux_build" -j"$jobs" --target tarvik_lan_interop_tests
TARVIK_WINDOWS_BUILD="$root/$build" ctest --test-dir "$linux_build" -L '^lan_interop$' \
  -R '^(ProgramOverLan|RemoteUpdateOverLan)\.' -j2 --output-on-failure --timeout 300

# Usb updates from the .exe onto a drive letter: wine's services learn the
# drive letters and their labels (.windows-label) once, when they start, so
# the session starts again with S: labelled scrtch and T: labelled backup.
# Each test points a letter at the folder bmcsim presents and back, so the
# tests take turns.
echo "== Usb updates of $build/bin/tarvikw32.exe onto wine drive letters"
drives="$root/$build/wine-drives"
for drive in s:scrtch t:backup; do
  mkdir -p "$drives/${drive#*:}"
  echo "${drive#*:}" >"$drives/${drive#*:}/.windows-label"
  ln -sfn "$drives/${drive#*:}" "$WINEPREFIX/dosdevices/${drive%%:*}:"
done
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p 60 || [ $? -eq 2 ]
wine cmd /c exit </dev/null >/dev/null 2>&1
TARVIK_WINDOWS_BUILD="$root/$build" TARVIK_WINE_SCRATCHPAD_DRIVE=S: TARVIK_WINE_OTHER_DRIVE=T: \
  ctest --test-dir "$linux_build" -R '^UsbUpdateUnderWine\.' -j1 --output-on-failure --timeout 300

# kcs updates from the .exe through kcsdrv-win32.dll: a test-only
# inpout32.dll beside it carries the two KCS ports to bmcsim's simulated
# registers on loopback (bmcsim --kcs-ports), so the library's own state
# machine runs the whole update; and a stuck flash that ends in 534.
echo "== kcs updates through kcsdrv-win32.dll against bmcsim --kcs-ports"
cmake --build "$linux_build" -j"$jobs" --target tarvik_kcsports_tests
TARVIK_WINDOWS_BUILD="$root/$build" ctest --test-dir "$linux_build" -L '^kcsports$' \
  -R '^DirectKcsLibraryOverTcpPorts/KcsPortsUpdateRun\.' -j2 --output-on-failure --timeout 300

# A real console control event: a Windows parent shares its console with
# the .exe and raises CTRL_C_EVENT while the image travels to bmcsim; the
# program cancels before flashing and ends with 58.
echo "== CTRL_C_EVENT on the console of $build/sim/bin/tarvikw32.exe"
cmake --build "$linux_build" -j"$jobs" --target tarvik_consolectrl_tests
TARVIK_WINDOWS_BUILD="$root/$build" ctest --test-dir "$linux_build" -L '^consolectrl$' \
  --output-on-failure --timeout 300

echo "== Windows step took $(( $(date +%s) - started )) s"
