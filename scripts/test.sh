#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir]
# TARVIK_CMAKE_ARGS adds configure options.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DTARVIK_WERROR=ON)
[ -n "${TARVIK_CMAKE_ARGS:-}" ] && read -r -a more <<<"$TARVIK_CMAKE_ARGS" && extra+=("${more[@]}")

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# The guest runs (label vm) need the emulator and a kernel: .ci/run runs them
# as a step of their own. TARVIK_CTEST_EXCLUDE replaces the labels left out.
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300 -LE "${TARVIK_CTEST_EXCLUDE:-vm}"
