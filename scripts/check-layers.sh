#!/usr/bin/env bash
# Checks that every include between the folders of src/ runs downward in the
# layer order below (the same order as the layer table of the architecture
# page). Lists every include that runs upward, sideways or into an unknown
# folder, and fails when there is one. Usage: scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Top to bottom; folders on one line stand side by side (neither may
# include the other).
layers=(
  "frame"
  "cmdline"
  "update"
  "scratchpad image"
  "commands"
  "transport"
  "settings"
  "output"
  "base"
  "platform"
)

declare -A rank
for index in "${!layers[@]}"; do
  for folder in ${layers[$index]}; do rank[$folder]=$index; done
done

failures=0
while IFS= read -r file; do
  from="${file#src/}"
  from="${from%%/*}"
  if [ -z "${rank[$from]+set}" ]; then
    echo "$file: folder src/$from/ is not in the layer order"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r line; do
    number="${line%%:*}"
    target="$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")"
    case "$target" in */*) ;; *) continue ;; esac
    to="${target%%/*}"
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+set}" ]; then
      [ -d "src/$to" ] || continue   # not one of the program's folders
      echo "$file:$number: includes \"$target\" from src/$to/, which is not in the layer order"
      failures=$((failures + 1))
    elif [ "${rank[$to]}" -le "${rank[$from]}" ]; then
      echo "$file:$number: $from/ includes \"$target\", but $to/ is not below $from/"
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures include(s) against the layer order"
  exit 1
fi
echo "check-layers: every include of src/ runs downward"
