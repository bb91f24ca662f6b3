# Pieces both demo scripts share; sourced, not run. Each function takes the
# calling demo's name for its messages.

# Fails unless every named file exists in the built tree $build.
demo_require_built() {
  local demo="$1"
  shift
  for needed in "$@"; do
    if [ ! -e "$build/$needed" ]; then
      echo "$demo: $build/$needed is missing; build the tree first" >&2
      exit 1
    fi
  done
}

# Waits up to five seconds for bmcsim's pid file in $work; shows its log
# and fails when it does not come.
demo_wait_for_bmcsim() {
  local demo="$1"
  for _ in $(seq 1 50); do
    [ -s "$work/bmcsim.pid" ] && return 0
    sleep 0.1
  done
  echo "$demo: bmcsim did not start:" >&2
  cat "$work/bmcsim.log" >&2
  exit 1
}

# Ends the background processes the caller started (pids given, empty ones
# skipped) and removes $work.
demo_stop_and_clean() {
  local pid
  for pid in "$@"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
