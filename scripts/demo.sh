#!/usr/bin/env bash
# Builds what the demo runs (the program, its libraries, the simulator and
# the image tool; no tests, benchmarks or fuzz replays) into build-demo/,
# then runs the program's main job against the bundled BMC simulator: the
# revision display, a full kcs-mode firmware update and a default (usb)
# update, then a remote update over RMCP+ (-n). scripts/test.sh builds and
# runs everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export TARVIK_BUILD_DIR="$PWD/build-demo"
started=$(date +%s)
cmake -S . -B "$TARVIK_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_TESTS=OFF >/dev/null
cmake --build "$TARVIK_BUILD_DIR" -j"$(nproc)"
echo "demo: the build took $(($(date +%s) - started)) s"
scripts/demo-update.sh
# The same BMC reached out of band: a remote update over RMCP+.
echo
exec scripts/demo-lan.sh
