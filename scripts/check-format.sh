#!/usr/bin/env bash
# Checks that every C/C++ file of src/ sim/ tools/ tests/ drivers/ fuzz/ bench/
# contracts/ common/ is laid out
# as .clang-format says (clang-format --dry-run -Werror); lists the files that
# are not and fails. Changes nothing. Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! dpkg-query -W -f='${Status}' clang-format 2>/dev/null | grep -q "install ok installed"; then
  echo "Installing: clang-format"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang-format >/dev/null
fi

failures=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror --style=file "$file" >/dev/null 2>&1; then
    echo "$file: not formatted"
    failures=$((failures + 1))
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- 'src/*.c' 'src/*.cpp' 'src/*.h' 'sim/*.c' 'sim/*.cpp' 'sim/*.h' \
           'tools/*.c' 'tools/*.cpp' 'tools/*.h' 'tests/*.c' 'tests/*.cpp' 'tests/*.h' \
           'drivers/*.c' 'drivers/*.cpp' 'drivers/*.h' 'fuzz/*.c' 'fuzz/*.cpp' 'fuzz/*.h' \
           'bench/*.c' 'bench/*.cpp' 'bench/*.h' 'contracts/*.cpp' 'contracts/*.h' 'common/*.cpp' 'common/*.h')

if [ "$failures" -ne 0 ]; then
  echo "check-format: $failures file(s) differ from .clang-format"
  exit 1
fi
echo "check-format: every file matches .clang-format"
