#!/usr/bin/env bash
# Builds every libFuzzer target with clang into build-fuzz/ and runs each for
# SECONDS with its seed corpus; a finding fails the run and its input is
# kept under fuzz/crashers/<name>/. Usage: fuzz/run.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

packages=(clang libclang-rt-14-dev)
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${packages[@]}"
    break
  fi
done

# Everything is instrumented for coverage, so the fuzzers see into the
# libraries they call; only the fuzz targets link the fuzzer's main.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_FUZZ=ON -DTARVIK_TESTS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
targets=$(cd build-fuzz && cmake --build . --target help | sed -n 's/^\.\.\. \(fuzz_[a-z0-9_]*\).*/\1/p')
cmake --build build-fuzz -j6 --target $targets

status=0
for target in $targets; do
  name="${target#fuzz_}"
  mkdir -p "fuzz/corpus/$name" "fuzz/crashers/$name" "build-fuzz/fuzz/work/$name"
  echo "== $target for $seconds s"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="fuzz/crashers/$name/" \
       "build-fuzz/fuzz/work/$name" "fuzz/corpus/$name"; then
    echo "$target: finding kept in fuzz/crashers/$name/"
    status=1
  fi
done
exit $status
