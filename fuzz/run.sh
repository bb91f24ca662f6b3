#!/usr/bin/env bash
# Builds every libFuzzer target (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS,
# starting from its seed corpus fuzz/corpus/<name>/. Any finding fails the
# run; the input that caused it is kept in fuzz/crashers/<name>/, where the
# replay tests of the normal build pick it up. The targets run as an
# unprivileged user when started as root.
# Usage: fuzz/run.sh SECONDS [name...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:?usage: fuzz/run.sh SECONDS [name...]}
shift
wanted=("$@")

# clang with its runtime libraries (libFuzzer and the sanitizers).
scripts/install-deps.sh clang libclang-rt-dev

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVIK_FUZZ=ON -DTARVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j6 >/dev/null

# The targets run as nobody when this runs as root: the main-flow target
# starts the whole program, which must never write as root where it likes.
as_user=()
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi

work=$(mktemp -d /tmp/tarvik-fuzz-run.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
printf '%-20s %12s %10s  %s\n' target inputs "execs/s" result
for program in "$build"/fuzz/bin/fuzz_*; do
  name=$(basename "$program")
  name=${name#fuzz_}
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " =~ " $name " ]]; then continue; fi
  # The seeds are copied: what the fuzzer adds stays out of the source tree.
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/$name/corpus/"; fi
  [ ${#as_user[@]} -gt 0 ] && chown -R nobody "$work/$name"
  status=0
  (cd "$work/$name" && "${as_user[@]}" "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus") \
    >"$work/$name/log" 2>&1 || status=$?
  inputs=$(awk '/stat::number_of_executed_units/ { print $2 }' "$work/$name/log")
  speed=$(awk '/stat::average_exec_per_sec/ { print $2 }' "$work/$name/log")
  result=clean
  if [ "$status" != 0 ] || [ -n "$(ls -A "$work/$name/artifacts")" ]; then
    result="FINDING (exit $status)"
    failures=$((failures + 1))
    if [ -n "$(ls -A "$work/$name/artifacts")" ]; then
      mkdir -p "fuzz/crashers/$name"
      cp "$work/$name/artifacts/"* "fuzz/crashers/$name/"
    fi
    tail -n 40 "$work/$name/log" >&2
  fi
  printf '%-20s %12s %10s  %s\n' "$name" "${inputs:-?}" "${speed:-?}" "$result"
done
if [ "$failures" -gt 0 ]; then
  echo "fuzzing found $failures problem(s); inputs kept in fuzz/crashers/" >&2
  exit 1
fi
