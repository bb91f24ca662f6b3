#!/usr/bin/env bash
# Drives the bash completion function of packaging/tarvikw32.bash as bash
# itself calls it (COMP_WORDS split at blanks, "=" and ":", COMP_CWORD,
# COMP_LINE, COMP_POINT) over a table of command lines, in a folder with a
# file and a folder of similar names, and checks the option list against
# the program's option table. Exit 77 (skipped) without bash-completion.
# Usage: completion-test.sh SOURCE_DIR [COMPLETION_FILE]
# (the file the package installed, say; packaging/tarvikw32.bash by default)
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
completion="$(realpath "${2:-$source_dir/packaging/tarvikw32.bash}")"
helpers=/usr/share/bash-completion/bash_completion
if [ ! -f "$helpers" ]; then
  echo "completion test skipped: bash-completion is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
. "$(dirname "$0")/test-common.sh"
start_work completion
mkdir -p "$work/served/inner" "$work/logs"
touch "$work/served.cfg" "$work/fw.bin" "$work/served/site.cfg"
cd "$work"

# Prints the replies for one command line (the cursor at its end), then
# "|" and the compopt options the function asked for.
complete_line() {
  bash -c '
    . "$1"
    . "$2"
    options=""
    compopt() {
      local IFS=" "
      options+="$* "
    }
    line=$3
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    word=""
    for ((i = 0; i < ${#line}; i++)); do
      c=${line:i:1}
      case $c in
      " ") [ -n "$word" ] && COMP_WORDS+=("$word"); word="" ;;
      "=" | ":") [ -n "$word" ] && COMP_WORDS+=("$word"); COMP_WORDS+=("$c"); word="" ;;
      *) word+=$c ;;
      esac
    done
    COMP_WORDS+=("$word")
    [ -z "$word" ] && [[ $line != *" " ]] && unset "COMP_WORDS[${#COMP_WORDS[@]}-1]"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tarvikw32
    printf "%s\n" "${COMPREPLY[*]}|${options% }"
  ' _ "$helpers" "$completion" "$1"
}

# command line | replies (sorted, blank-separated) | compopt options asked for
while IFS='|' read -r line expected_replies expected_options; do
  [ -z "$line" ] && continue
  result=$(complete_line "$line")
  replies=$(tr ' ' '\n' <<<"${result%%|*}" | sort | tr '\n' ' ' | sed 's/ *$//')
  options=${result#*|}
  if [ "$replies" != "$expected_replies" ] || [ "$options" != "$expected_options" ]; then
    fail "'$line': replies '$replies' (want '$expected_replies'), compopt '$options' (want '$expected_options')"
  fi
done <<'CASES'
tarvikw32 -mo|-mode=|-o nospace
tarvikw32 -kcs|-kcsdriver=|-o nospace
tarvikw32 -deb|-debugmsg|
tarvikw32 -ver|-version|
tarvikw32 -n|-n -n=|
tarvikw32 -mode=|kcs remote usb|
tarvikw32 -mode=k|kcs|
tarvikw32 -mode=r|remote|
tarvikw32 -kcsdriver=|msipmi qeltipmi|
tarvikw32 -kcsdriver=q|qeltipmi|
tarvikw32 -t=|no yes|
tarvikw32 -test=y|yes|
tarvikw32 -n=|lanplus|
tarvikw32 -n=l|lanplus|
tarvikw32 -r -mode=kcs -t=n|no|
tarvikw32 -uri=ht|http://|-o nospace
tarvikw32 -uri=tftp:|//|-o nospace
tarvikw32 -cfg=ser|served served.cfg|-o filenames
tarvikw32 -cfg=served/|served/inner served/site.cfg|-o filenames
tarvikw32 -i=f|fw.bin|-o filenames
tarvikw32 -input=served/i|served/inner|-o filenames
tarvikw32 -l=lo|logs|-o filenames
tarvikw32 -log=served.|served.cfg|-o filenames
tarvikw32 -H=|
tarvikw32 -x|
CASES

# Every name of the option table is offered: with "=" when it needs a
# value, without when it takes none, both ways when the value is optional.
offered=$(complete_line "tarvikw32 -")
offered=" ${offered%%|*} "
while read -r name kind; do
  case $kind in
  argumentRequired) forms=("$name=") ;;
  argumentNone) forms=("$name") ;;
  argumentOptional) forms=("$name" "$name=") ;;
  esac
  for form in "${forms[@]}"; do
    [[ $offered == *" $form "* ]] || fail "the completion does not offer $form"
  done
done < <(sed -n 's/^ *{"\(-[A-Za-z]*\)", *[A-Za-z]*, *\(argument[A-Za-z]*\)}.*/\1 \2/p' \
  "$source_dir/src/cmdline/OptionTable.cpp")

finish "completion: every case as expected"
