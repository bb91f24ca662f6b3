#!/usr/bin/env bash
# Checks the manual pages the build wrote: both render through man without
# a warning and hold their sections; tarvikw32(1) names every environment
# variable the program and its libraries read (found in their sources) and
# gives every result code a meaning; tarvikimg(1) names every option the
# image tool's parser handles.
# Usage: man-pages-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build_dir="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
. "$(dirname "$0")/test-common.sh"
start_work manpages

# The page rendered as a user reads it; man's own complaints are failures.
render() {
  local page=$1
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$build_dir/man/$page.1" >"$work/$page.txt" 2>"$work/$page.err" || fail "man -l $page.1 failed"
    [ ! -s "$work/$page.err" ] && return
    fail "man -l $page.1 warns: $(cat "$work/$page.err")"
  else
    # Without man the roff source stands in: headings as .SH lines.
    sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$build_dir/man/$page.1" >"$work/$page.txt"
  fi
}

render tarvikw32
render tarvikimg

for heading in NAME SYNOPSIS DESCRIPTION OPTIONS CONFIGURATION "EXIT STATUS" FILES ENVIRONMENT SECURITY EXAMPLES \
  "SEE ALSO"; do
  grep -q "^$heading\$" "$work/tarvikw32.txt" || fail "tarvikw32(1) has no $heading"
done
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -q "^$heading\$" "$work/tarvikimg.txt" || fail "tarvikimg(1) has no $heading"
done

page="$build_dir/man/tarvikw32.1"
section() { sed -n "/^\.SH $1/,/^\.SH /p" "$page"; }

# Every TARVIK_ variable named in the sources of the program and its
# libraries is one the program reads from its environment.
variables=$(grep -rhoE '"TARVIK_[A-Z0-9_]+"' "$source_dir/src" "$source_dir/drivers" | tr -d '"' | sort -u)
[ -n "$variables" ] || fail "no environment variable found in the sources"
environment=$(section ENVIRONMENT)
for variable in $variables; do
  grep -q "\b$variable\b" <<<"$environment" || fail "ENVIRONMENT lacks $variable"
done
grep -q "For tests only" <<<"$environment" || fail "ENVIRONMENT marks no variable as meant for tests"

# Every code has a line of text after its number; none is left bare.
status=$(section '"\{0,1\}EXIT STATUS')
for code in 0 1 8 9 13 42 49 53 54 55 58 62 63 65 256 512; do
  grep -A1 "^\.B $code\$" <<<"$status" | tail -n 1 | grep -q '^[A-Z"]' || fail "EXIT STATUS gives $code no meaning"
done
grep -qi "no message" <<<"$status" && fail "EXIT STATUS still says 'no message'"
grep -A1 '^\.B 8$' <<<"$status" | grep -q "help" || fail "EXIT STATUS does not say 8 is help or version shown"
grep -A1 '^\.B 9$' <<<"$status" | grep -q "usage error" || fail "EXIT STATUS does not say 9 is a usage error"

security=$(section SECURITY)
for needed in "600" "\\\\-cfg" "\\\\-P" "process list" "log"; do
  grep -q "$needed" <<<"$security" || fail "SECURITY does not mention $needed"
done
section '"\{0,1\}SEE ALSO' | grep -q "tarvikimg" || fail "SEE ALSO does not name tarvikimg(1)"

# The options the image tool's parser handles by name.
options=$(grep -ohE '"--?[a-z][a-z-]*"' "$source_dir/tools/tarvikimg/ImageOptions.cpp" | tr -d '"' | sort -u)
[ -n "$options" ] || fail "no option found in the image tool's parser"
for option in $options; do
  grep -q -- "^ *\(-[a-z], \)\{0,1\}$option\b" "$work/tarvikimg.txt" || fail "tarvikimg(1) does not describe $option"
done

finish "manual pages: sections, environment, exit status and options complete"
