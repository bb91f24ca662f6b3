# shellcheck shell=bash
# Pieces the package tests share; sourced, not run: a work folder removed
# at exit, failures counted without stopping at the first, one verdict.

# Makes $work (/tmp/tarvik-NAME.XXXXXX), removed when the test ends.
start_work() {
  work="$(mktemp -d "/tmp/tarvik-$1.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Exit 1 after any failure, else prints the summary given.
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1"
}
