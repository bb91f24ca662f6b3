#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir]
# TARVIK_CMAKE_ARGS adds configure options, TARVIK_CTEST_ARGS ctest options.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DTARVIK_WERROR=ON)
[ -n "${TARVIK_CMAKE_ARGS:-}" ] && read -r -a more <<<"$TARVIK_CMAKE_ARGS" && extra+=("${more[@]}")

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
more_ctest=()
[ -n "${TARVIK_CTEST_ARGS:-}" ] && read -r -a more_ctest <<<"$TARVIK_CTEST_ARGS"
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300 "${more_ctest[@]}"
