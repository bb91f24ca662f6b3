#!/usr/bin/env bash
# Builds the Debian package into build-packages/ (twice, from scratch the
# second time, and fails unless both .debs are identical) with Debian's
# hardening flags, runs lintian --pedantic on it and tries it as a user
# would: unpacked into an empty root and run from another folder through its
# /usr/bin link (the version, the revision display against bmcsim), its
# manual pages rendered, its bash completion driven, its Depends resolved by
# apt. Then the Windows zip, when the cross build (build-win32/) exists or
# --windows asks to make it: unpacked, its layout checked and its program
# run from a third folder under wine. Says at the end which it made.
# Usage: scripts/package.sh [--windows] [linux-build-dir]
# A Linux build folder given (CI passes the suite's own) supplies bmcsim and
# the simulator's library for the revision display; the package always
# comes from a tree of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-packages
tree=$out/linux
win=$root/build-win32
make_windows=0
sim_build=""
for argument in "$@"; do
  case $argument in
  --windows) make_windows=1 ;;
  -*)
    echo "usage: scripts/package.sh [--windows] [linux-build-dir]" >&2
    exit 2
    ;;
  *) sim_build=$(realpath -m "$argument") ;;
  esac
done

scripts/install-deps.sh lintian dpkg-dev man-db bash-completion
mkdir -p "$out"
fail() {
  echo "package: $*" >&2
  exit 1
}

# Every packaged date is the last commit's, so a rebuild of one commit
# gives the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# Configures and builds the package tree with the flags Debian builds its
# own packages with (all hardening: bindnow, fortify, stack protector, PIE),
# then makes the .deb in $tree/packages.
build_deb() {
  local CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh | grep -E '^export (C|CXX|CPP|LD)FLAGS=')"
  cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TESTS=OFF \
    -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
    -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
  cmake --build "$tree" -j4 >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    fail "the package tree did not build (log: $out/build.log)"
  }
  rm -rf "$tree/packages"
  (cd "$tree" && cpack -G DEB -B "$tree/packages" >/dev/null)
}

version=$(sed -n 's/.*ProductVersion = "\([0-9.]*\)".*/\1/p' src/output/Banner.cpp)
name=tarvikw32_${version}_amd64.deb
deb=$out/$name

echo "== Debian package"
build_deb
cp "$tree/packages/$name" "$deb"

echo "== built again from scratch: the same bytes"
rm -rf "$tree"
build_deb
if ! cmp -s "$deb" "$tree/packages/$name"; then
  mkdir -p "$out/differ/first" "$out/differ/second"
  dpkg-deb -R "$deb" "$out/differ/first"
  dpkg-deb -R "$tree/packages/$name" "$out/differ/second"
  diff -r "$out/differ/first" "$out/differ/second" | head -n 20 >&2 || true
  fail "two builds of one commit gave different packages (both unpacked in $out/differ/)"
fi
sha256sum "$deb" | sed 's|  .*/|  |'

echo "== lintian --pedantic $name"
lintian_status=0
lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 ||
  lintian_status=$?
grep -v "running with root privileges" "$out/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports tags"

echo "== apt resolves its Depends"
apt-get install --simulate --no-install-recommends "$deb" >"$out/apt.log" 2>&1 ||
  fail "apt cannot install $name: $(tail -n 5 "$out/apt.log")"

. scripts/demo-common.sh
work=$(mktemp -d /tmp/tarvik-package.XXXXXX)
sim_pid=""
cleanup() { demo_stop_and_clean "$sim_pid"; }
trap cleanup EXIT
# Runs a command with its output in a file, shows that output and fails
# unless the command exits with the expected code.
expect_exit() {
  local expected=$1 output=$2 code=0
  shift 2
  "$@" </dev/null >"$output" 2>&1 || code=$?
  tr -d '\r' <"$output"
  [ "$code" -eq "$expected" ] || fail "$* exited with $code, not $expected"
}

echo "== the .deb unpacked into an empty root"
dpkg-deb -x "$deb" "$work/root"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
expect_exit 8 "$work/version.txt" "$work/root/usr/bin/tarvikw32" -v
grep -q "Version:  $version" "$work/version.txt" || fail "tarvikw32 -v does not show $version"

echo "== the revision display against bmcsim through /usr/bin/tarvikw32"
sim=${sim_build:-$tree}
# A copy of the installed tree whose SysDrv library is the simulator's.
cp -a "$work/root" "$work/simroot"
cp "$sim/sim/Bindery/SysDrv/libsysdrv.so" "$work/simroot/usr/lib/tarvikw32/Bindery/SysDrv/libsysdrv.so"
"$sim/sim/bin/bmcsim" --socket "$work/bmcsim.sock" --pid-file "$work/bmcsim.pid" --firmware-version 1.0.0 \
  >"$work/bmcsim.log" 2>&1 &
sim_pid=$!
demo_wait_for_bmcsim package
"$work/root/usr/bin/tarvikimg" -o "$work/fw.bin" --fw-version 2.1.0 --partition size=65536,seed=1 >/dev/null
expect_exit 0 "$work/revision.txt" env TARVIK_BMCSIM_SOCKET="$work/bmcsim.sock" \
  "$work/simroot/usr/bin/tarvikw32" -r -i="$work/fw.bin"
grep -q "Firmware Version  *1.0  *2.1" "$work/revision.txt" || fail "the revision display shows no image version"

echo "== man -l"
for page in tarvikw32 tarvikimg; do
  MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/man-errors.txt" ||
    fail "man -l $page.1.gz failed: $(cat "$work/man-errors.txt")"
  [ ! -s "$work/man-errors.txt" ] || fail "man -l $page.1.gz warns: $(cat "$work/man-errors.txt")"
  echo "   $page(1): $(wc -l <"$work/$page.txt") lines rendered"
done
grep -q "Failed to Load Library" "$work/tarvikw32.txt" || fail "the manual page lacks the result table"
# The sample configuration names every key the page lists (from the
# program's key table).
keys=$(zcat "$work/root/usr/share/man/man1/tarvikw32.1.gz" | sed -n '/^\.SH CONFIGURATION/,/^\.SH EXIT/p' |
  grep -o '\\fB[A-Z][A-Za-z]*\\fR' | sed 's/\\fB\(.*\)\\fR/\1/')
[ -n "$keys" ] || fail "the manual page lists no configuration keys"
for key in $keys; do
  grep -q "^# $key = " "$work/root/usr/share/doc/tarvikw32/examples/tarvik.cfg" || fail "the sample configuration lacks $key"
done

echo "== bash completion as installed"
bash "$root/tests/package/completion-test.sh" "$root" "$work/root/usr/share/bash-completion/completions/tarvikw32" ||
  fail "the installed completion does not complete"

cd "$root"
zip=""
echo "== Windows zip"
if [ "$make_windows" = 1 ]; then
  scripts/build-windows.sh --install-only
  cmake --preset windows >/dev/null
fi
if [ -f "$win/CMakeCache.txt" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j4 >"$out/build-win32.log" 2>&1 || {
    tail -n 40 "$out/build-win32.log" >&2
    fail "the Windows build failed (log: $out/build-win32.log)"
  }
  (cd "$win" && cpack -G ZIP -B "$win/packages" >/dev/null)
  zip=$out/tarvikw32-${version}-win32.zip
  cp "$win/packages/tarvikw32-${version}-win32.zip" "$zip"
  bash tests/package/windows-zip-test.sh "$zip" "$version" "$win/wineprefix" || fail "the zip is not as it should be"
else
  echo "   no Windows build in $win"
fi

echo "== made: $deb"
if [ -n "$zip" ]; then
  echo "== made: $zip"
else
  echo "== not made: the Windows zip (scripts/package.sh --windows cross-builds the program and makes it)"
fi
