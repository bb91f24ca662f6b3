#!/usr/bin/env bash
# Builds everything, then runs the program's main job against the bundled
# BMC simulator: the revision display, a full kcs-mode firmware update and a
# default (usb) update, then a remote update over RMCP+ (-n).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
scripts/demo-update.sh
# The same BMC reached out of band: a remote update over RMCP+.
echo
exec scripts/demo-lan.sh
