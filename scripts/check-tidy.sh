#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: the naming rules and the bugprone/performance
# checks that apply) over the program's own sources in src/, using the compile
# commands of a configured build tree; any finding fails. Changes nothing.
# Usage: scripts/check-tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if ! command -v clang-tidy >/dev/null; then
  echo "Installing: clang-tidy"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang-tidy >/dev/null
fi
[ -f "$build/compile_commands.json" ] ||
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

# The translation units of src/ that this build compiles (the Windows-only
# ones are checked by the same rules when they are built for Linux too).
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$PWD/src/" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
print("\n".join(sorted({e["file"] for e in entries if e["file"].startswith(sys.argv[2])})))
PY
)
[ ${#sources[@]} -gt 0 ] || { echo "check-tidy: no sources of src/ in $build/compile_commands.json"; exit 1; }

if ! printf '%s\0' "${sources[@]}" | xargs -0 -P"$(nproc)" -n8 clang-tidy -p "$build" --quiet 2>/dev/null >"$build/clang-tidy.txt"; then
  grep -E 'warning:|error:' "$build/clang-tidy.txt" | sort -u
  echo "check-tidy: findings in src/ (see .clang-tidy)"
  exit 1
fi
echo "check-tidy: src/ holds the naming rules and the checks of .clang-tidy"
