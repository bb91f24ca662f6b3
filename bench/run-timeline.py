#!/usr/bin/env python3
# The timeline of one run of the program for bench/remote-bench.sh: runs the
# command with its output on a pipe (the program flushes every message, so
# each arrives when it is printed), notes when each message came, reads the
# sleeps the preloaded shim noted ($TARVIK_BENCH_SLEEPS) on the same clock,
# and names each stretch of sleeps by the last message before it.
# Usage: run-timeline.py SLEEPS-FILE OUTPUT-FILE COMMAND...
import os
import subprocess
import sys
import time


def label_of(text):
    # The spinner's last character and the dots after a label are no part of it.
    lines = [line.strip().rstrip(" .|/-\\") for line in text.replace("\r", "\n").split("\n")]
    lines = [line for line in lines if line]
    return lines[-1][:60] if lines else ""


def main():
    sleeps_path, output_path, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    started = time.monotonic_ns()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    messages = []
    while True:
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        messages.append((time.monotonic_ns(), chunk.decode("utf-8", "replace")))
    status = process.wait()
    ended = time.monotonic_ns()
    with open(output_path, "w") as output:
        output.write("".join(text for _, text in messages))
    sleeps = []
    with open(sleeps_path) as log:
        for line in log:
            at, length = line.split()
            sleeps.append((int(at), int(length)))
    # Stretches: consecutive sleeps after the same message.
    stretches = []
    for at, length in sleeps:
        before = [text for when, text in messages if when <= at]
        name = label_of("".join(before[-3:])) if before else "(before the first message)"
        if stretches and stretches[-1][0] == name:
            stretches[-1][2] += 1
            stretches[-1][3] += length
        else:
            stretches.append([name, at, 1, length])
    print("  idle gaps of one run (the program's sleeps, named by the message before them):")
    for name, at, count, total in stretches:
        print("    at %7.3f s  %3d sleep(s)  %7.3f s  after \"%s\"" % ((at - started) / 1e9, count, total / 1e9, name))
    print("  whole run %.3f s, of it asleep %.3f s" % ((ended - started) / 1e9, sum(l for _, l in sleeps) / 1e9))
    return status


if __name__ == "__main__":
    sys.exit(main())
