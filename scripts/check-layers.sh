#!/usr/bin/env bash
# Checks that every include between the folders of src/ runs downward in the
# layer order below (the same order as the layer table of the architecture
# page), that src/ reaches the shared trees only through their one layer,
# and that every include between the top-level trees runs along an
# allowed arrow (the table further down). Lists every include that runs
# upward, sideways, into an unknown folder or against an arrow, and fails
# when there is one. Usage: scripts/check-layers.sh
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

# Layers that may not include a layer below them all the same: checking the
# image file never talks to the BMC (the frame hands the board-type question
# over).
declare -A kept_apart=(
  [image]="commands"
)

# Inside the program the shared trees are reached through one layer each,
# so the clock stays with the platform layer and the ABI with the transport.
declare -A shared_gate=(
  [common/Clock.h]="platform"
  [common/ByteOrder.h]="base"
  [contracts]="transport"
)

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
    if [ "$to" = common ] || [ "$to" = contracts ]; then
      gate="${shared_gate[$target]:-${shared_gate[$to]:-}}"
      if [ "$gate" != "$from" ]; then
        echo "$file:$number: $from/ includes \"$target\", which src/ reaches only through ${gate:-no layer}/"
        failures=$((failures + 1))
      fi
      continue
    fi
    [ "$to" = "$from" ] && continue
    if [ -z "${rank[$to]+set}" ]; then
      [ -d "src/$to" ] || continue   # not one of the program's folders
      echo "$file:$number: includes \"$target\" from src/$to/, which is not in the layer order"
      failures=$((failures + 1))
    elif [ "${rank[$to]}" -le "${rank[$from]}" ]; then
      echo "$file:$number: $from/ includes \"$target\", but $to/ is not below $from/"
      failures=$((failures + 1))
    elif [[ " ${kept_apart[$from]:-} " == *" $to "* ]]; then
      echo "$file:$number: $from/ includes \"$target\", but $from/ is kept apart from $to/"
      failures=$((failures + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The trees and what each may include besides itself. The shared contracts
# and the common library sit below everything; src/ includes no other tree
# but those two, and those only through their gate layers above; drivers/
# only those two; the fuzz bodies reach into the simulator, never the other
# way round.
declare -A allowed=(
  [common]=""
  [contracts]="common"
  [src]="contracts common"
  [drivers]="contracts common"
  [tools]="src contracts common"
  [sim]="drivers tools contracts common"
  [fuzz]="src drivers sim tools tests contracts common"
  [tests]="src drivers sim tools fuzz contracts common"
  [bench]="src drivers sim tools contracts common"
)

# Every header of the trees by path, to find where an include lands: a path
# that begins with a tree's name is in that tree; one that begins with a
# folder of src/ is in src/ ("platform/Console.h"); any other is looked up
# by its end among the headers ("TCipherSuites.h", "model/TBmcModel.h").
mapfile -t headers < <(find "${!allowed[@]}" -type f \( -name '*.h' -o -name '*.hpp' \) 2>/dev/null | sort)

# The trees that hold a header ending in the include's path, one a line.
trees_of() {
  local target="$1" first="${1%%/*}" header
  if [ -n "${allowed[$first]+set}" ] && [ -e "$target" ]; then echo "$first"; return; fi
  if [ "$first" != "$target" ] && [ -d "src/$first" ] && [ -e "src/$target" ]; then echo src; return; fi
  for header in "${headers[@]}"; do
    case "$header" in */"$target") echo "${header%%/*}" ;; esac
  done | sort -u
}

while IFS= read -r file; do
  from="${file%%/*}"
  while IFS= read -r line; do
    number="${line%%:*}"
    target="$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")"
    # A header beside the including file is always its own.
    [ -e "$(dirname "$file")/$target" ] && continue
    mapfile -t holders < <(trees_of "$target")
    [ "${#holders[@]}" -eq 0 ] && continue   # generated or from outside the repository
    for to in "${holders[@]}"; do
      [ "$to" = "$from" ] && continue 2
    done
    for to in "${holders[@]}"; do
      case " ${allowed[$from]} " in *" $to "*) continue 2 ;; esac
    done
    echo "$file:$number: $from/ includes \"$target\" from ${holders[*]}/, which $from/ may not include"
    failures=$((failures + 1))
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "${!allowed[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) 2>/dev/null | sort)

if [ "$failures" -ne 0 ]; then
  echo "check-layers: $failures include(s) against the layer order or the arrows between the trees"
  exit 1
fi
echo "check-layers: every include of src/ runs downward, every include between the trees along an arrow"
