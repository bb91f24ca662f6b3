#!/usr/bin/env bash
# Checks the Windows zip as a user unpacks it: the layout its README.txt
# describes (every file it names is there, nothing else is), README.txt
# and the sample configuration with CRLF line ends, no Linux README; then
# tarvikw32.exe -v run under wine from a third folder that holds the
# sample configuration, as README.txt says to put it.
# Usage: windows-zip-test.sh ZIP VERSION WINEPREFIX
set -euo pipefail

zip="$(realpath "$1")"
version=$2
export WINEPREFIX="$(realpath -m "$3")" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
. "$(dirname "$0")/test-common.sh"
start_work zip

mkdir -p "$work/zip" "$work/third"
(cd "$work/zip" && python3 -m zipfile -e "$zip" .)
(cd "$work/zip" && find . -type f | sed 's|^\./||' | sort) >"$work/files.txt"

# The layout README.txt lists: indented lines "    path   description".
readme="$work/zip/README.txt"
[ -f "$readme" ] || fail "the zip has no README.txt"
sed -n '/^What the zip holds/,/^Where to put it/p' "$readme" | tr -d '\r' |
  sed -n 's/^    \([A-Za-z][^ ]*\)  .*/\1/p' | tr '\\' '/' | sort >"$work/listed.txt"
[ -s "$work/listed.txt" ] || fail "README.txt lists no files"
diff "$work/listed.txt" "$work/files.txt" >"$work/layout.diff" ||
  fail "the zip's files and README.txt's list differ (< listed only, > in the zip only): $(cat "$work/layout.diff")"
for needed in bin/tarvikw32.exe Bindery/SysDrv/sysdrv-win32.dll Bindery/QeltDrv/kcsdrv-win32.dll \
  Bindery/LanDrv/landrv-win32.dll examples/tarvik.cfg README.txt LICENSE; do
  grep -qx "$needed" "$work/files.txt" || fail "the zip has no $needed"
done
for unwanted in README.md tarvik.cfg; do
  grep -qx "$unwanted" "$work/files.txt" && fail "the zip still has $unwanted at its top"
done

# Every line of the texts a Windows user opens ends with CR LF.
for text in README.txt examples/tarvik.cfg; do
  lines=$(wc -l <"$work/zip/$text")
  crlf=$(grep -c $'\r$' "$work/zip/$text" || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "$text has $crlf CRLF line ends in $lines lines"
done
grep -q "examples\\\\tarvik.cfg" "$readme" || fail "README.txt does not say where the sample configuration is"
grep -q "TARVIK_RESULT_FILE" "$readme" || fail "README.txt does not say how to read the result record"
grep -q -- "-cfg" "$readme" || fail "README.txt does not name -cfg"

# The program from another folder, the sample configuration in the working
# folder (read before -v is acted on: a file it refused would end with 5).
cp "$work/zip/examples/tarvik.cfg" "$work/third/tarvik.cfg"
cd "$work/third"
code=0
wine "$work/zip/bin/tarvikw32.exe" -v </dev/null >"$work/wine-version.txt" 2>&1 || code=$?
tr -d '\r' <"$work/wine-version.txt"
[ "$code" -eq 8 ] || fail "tarvikw32.exe -v exited with $code, not 8"
grep -q "Version:  $version" "$work/wine-version.txt" || fail "tarvikw32.exe -v does not show $version"

finish "zip: layout, line ends and the program under wine as expected"
