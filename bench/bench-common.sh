# Pieces the benchmark scripts share; sourced, not run.

# Fails unless every named file exists.
bench_require() {
    for needed in "$@"; do
        if [ ! -e "$needed" ]; then
            echo "missing $needed (build first)" >&2
            exit 1
        fi
    done
}

# Waits up to five seconds for bmcsim's pid file $1; shows its log $2 and
# fails when it does not come.
bench_wait_for_bmcsim() {
    tries=0
    while [ ! -s "$1" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 50 ]; then echo "bmcsim did not start" >&2; cat "$2" >&2; exit 1; fi
        sleep 0.1
    done
}

# Ends a process this script started, if any.
bench_stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "median (lowest to highest)" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f (%.4f to %.4f)", m, v[1], v[NR] }'; }
