#!/usr/bin/env bash
# Builds the Debian package and the Windows zip into build-packages/ and
# tries both as a user would: the .deb unpacked into an empty root and run
# from another folder through its /usr/bin link (the version, and the
# revision display against bmcsim), lintian on it, its manual page
# rendered; the zip unpacked and its program run from a third folder under
# wine. Needs the Windows cross build (scripts/build-windows.sh) first.
# Usage: scripts/package.sh [linux-build-dir]
# A Linux build folder given (CI passes the suite's own) is packaged as it
# is instead of building a tree of its own; its tests are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-packages
linux=$(realpath -m "${1:-$out/linux}")
win=$root/build-win32

scripts/install-deps.sh lintian dpkg-dev man-db
mkdir -p "$out"

echo "== Debian package"
if [ -z "${1:-}" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TESTS=OFF >/dev/null
fi
cmake --build "$linux" -j4
(cd "$linux" && cpack -G DEB -B "$linux/packages" >/dev/null)
version=$(sed -n 's/.*ProductVersion = "\([0-9.]*\)".*/\1/p' src/output/Banner.cpp)
deb=$out/tarvikw32_${version}_amd64.deb
cp "$linux/packages/tarvikw32_${version}_amd64.deb" "$deb"

echo "== Windows zip"
if [ ! -f "$win/CMakeCache.txt" ]; then
  echo "package: $win is missing; run scripts/build-windows.sh first" >&2
  exit 1
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j4
(cd "$win" && cpack -G ZIP -B "$win/packages" >/dev/null)
zip=$out/tarvikw32-${version}-win32.zip
cp "$win/packages/tarvikw32-${version}-win32.zip" "$zip"

. scripts/demo-common.sh
work=$(mktemp -d /tmp/tarvik-package.XXXXXX)
sim_pid=""
cleanup() { demo_stop_and_clean "$sim_pid"; }
trap cleanup EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}
# Runs a command with its output in a file, shows that output and fails
# unless the command exits with the expected code.
expect_exit() {
  local expected=$1 output=$2 code=0
  shift 2
  "$@" </dev/null >"$output" 2>&1 || code=$?
  tr -d '\r' <"$output"
  [ "$code" -eq "$expected" ] || fail "$* exited with $code, not $expected"
}

echo "== lintian $(basename "$deb")"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "== the .deb unpacked into an empty root"
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
expect_exit 8 "$work/version.txt" "$work/root/usr/bin/tarvikw32" -v
grep -q "Version:  $version" "$work/version.txt" || fail "tarvikw32 -v does not show $version"

echo "== the revision display against bmcsim through /usr/bin/tarvikw32"
# A copy of the installed tree whose SysDrv library is the simulator's.
cp -a "$work/root" "$work/simroot"
cp "$linux/sim/Bindery/SysDrv/libsysdrv.so" "$work/simroot/usr/lib/tarvikw32/Bindery/SysDrv/libsysdrv.so"
"$linux/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" --firmware-version 1.0.0 \
  >"$work/bmcsim.log" 2>&1 &
sim_pid=$!
demo_wait_for_bmcsim package
"$work/root/usr/bin/tarvikimg" -o "$work/fw.bin" --fw-version 2.1.0 --partition size=65536,seed=1 >/dev/null
expect_exit 0 "$work/revision.txt" env TARVIK_BMCSIM_SOCKET="$work/bmcsim.sock" \
  "$work/simroot/usr/bin/tarvikw32" -r -i="$work/fw.bin"
grep -q "Firmware Version  *1.0  *2.1" "$work/revision.txt" || fail "the revision display shows no image version"

echo "== man -l"
MANWIDTH=80 man -l "$work/root/usr/share/man/man1/tarvikw32.1.gz" >"$work/man.txt" 2>"$work/man-errors.txt" ||
  fail "man -l failed: $(cat "$work/man-errors.txt")"
[ ! -s "$work/man-errors.txt" ] || fail "man -l warns: $(cat "$work/man-errors.txt")"
for heading in SYNOPSIS OPTIONS CONFIGURATION "EXIT STATUS" FILES ENVIRONMENT EXAMPLES; do
  grep -q "^$heading" "$work/man.txt" || fail "the manual page has no $heading"
done
grep -q "Failed to Load Library" "$work/man.txt" || fail "the manual page lacks the result table"
# The sample configuration names every key the page lists (from the
# program's key table).
keys=$(zcat "$work/root/usr/share/man/man1/tarvikw32.1.gz" | sed -n '/^\.SH CONFIGURATION/,/^\.SH EXIT/p' |
  grep -o '\\fB[A-Z][A-Za-z]*\\fR' | sed 's/\\fB\(.*\)\\fR/\1/')
[ -n "$keys" ] || fail "the manual page lists no configuration keys"
for key in $keys; do
  grep -q "^# $key = " "$work/root/usr/share/doc/tarvikw32/examples/tarvik.cfg" || fail "the sample configuration lacks $key"
done
echo "   $(wc -l <"$work/man.txt") lines rendered"

echo "== bash completion"
completion=$work/root/usr/share/bash-completion/completions/tarvikw32
complete_words() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tarvikw32; echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
[ "$(complete_words tarvikw32 -mo)" = "-mode=" ] || fail "completion of -mo: '$(complete_words tarvikw32 -mo)'"
[ "$(complete_words tarvikw32 -mode = k)" = "kcs" ] || fail "completion of -mode=k: '$(complete_words tarvikw32 -mode = k)'"
[ "$(complete_words tarvikw32 -kcsdriver = q)" = "qeltipmi" ] || fail "completion of -kcsdriver=q"

echo "== the zip unpacked, tarvikw32.exe -v from a third folder under wine"
mkdir -p "$work/zip" "$work/third"
(cd "$work/zip" && python3 -m zipfile -e "$zip" .)
for needed in bin/tarvikw32.exe Bindery/SysDrv/sysdrv-win32.dll tarvik.cfg README.md LICENSE; do
  [ -f "$work/zip/$needed" ] || fail "the zip has no $needed"
done
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
cd "$work/third"
expect_exit 8 "$work/wine-version.txt" wine "$work/zip/bin/tarvikw32.exe" -v
grep -q "Version:  $version" "$work/wine-version.txt" || fail "tarvikw32.exe -v does not show $version"

echo "== packages: $(basename "$deb") $(basename "$zip")"
