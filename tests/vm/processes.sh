# Sourced by the guest and direct runners: stops what a runner started, by
# the pids it kept (empty ones are skipped): SIGTERM to each, then waits for
# each to end.
stop_started() {
    local pid
    for pid in "$@"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
    for pid in "$@"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null; done
    return 0
}
