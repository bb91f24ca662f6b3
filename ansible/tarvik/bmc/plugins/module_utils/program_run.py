# -*- coding: utf-8 -*-
# Runs tarvikw32 with its password in a private folder that never outlives
# the module: the configuration file goes once the program has read it, the
# folder at the end, and a stop signal is passed on to the program safely.
# Copyright tarvikw32 developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import select
import shutil
import signal
import subprocess
import tempfile

StopSignals = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
ConfigName = "tarvik.cfg"
RecordName = "result.json"


class TStopRequested(Exception):
    """A stop signal reached the module; no further run may start."""

    def __init__(self, number, record=None):
        Exception.__init__(self, signal.Signals(number).name)
        self.number = number
        self.record = record


class TPrivateFolder:
    """A folder only the owner can enter, for the configuration file and the record."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="tarvik-bmc-")

    def file(self, name):
        return os.path.join(self.path, name)

    def write_private(self, name, lines):
        descriptor = os.open(self.file(name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(descriptor, "w") as stream:
            stream.write("\n".join(lines) + "\n")

    def remove_file(self, name):
        try:
            os.unlink(self.file(name))
        except FileNotFoundError:
            pass

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class TProgramRunner:
    """Runs the program, one run at a time, and reads the record it leaves.

    While the stop handlers are installed, SIGTERM, SIGINT and SIGHUP remove
    the configuration file at once and end the module: a running program
    gets one SIGTERM, which it answers safely (an update not yet flashing is
    cancelled; flashing is never broken off), and is waited for; without a
    running program the handler raises TStopRequested straight away.
    """

    def __init__(self, program, folder, environment):
        self.program = program
        self.folder = folder
        self.environment = environment
        self.child = None
        self.stop_signal = None
        self.forwarded = False
        self.previous_handlers = {}

    def __enter__(self):
        for number in StopSignals:
            self.previous_handlers[number] = signal.signal(number, self.on_stop_signal)
        return self

    def __exit__(self, *exception):
        for number, handler in self.previous_handlers.items():
            signal.signal(number, handler)
        return False

    def on_stop_signal(self, number, frame):
        if self.stop_signal is None:
            self.stop_signal = number
        self.folder.remove_file(ConfigName)
        if self.child is None:
            raise TStopRequested(number)
        self.forward_stop()

    def forward_stop(self):
        # A second interrupt would make the program give up at once, even
        # while flashing; it gets exactly one.
        if not self.forwarded:
            self.forwarded = True
            os.kill(self.child.pid, signal.SIGTERM)

    def run(self, lines, arguments):
        """(exit status, stdout, stderr, record or None) of one run."""
        if self.stop_signal is not None:
            raise TStopRequested(self.stop_signal)
        self.folder.write_private(ConfigName, lines)
        self.folder.remove_file(RecordName)
        environment = dict(os.environ)
        environment.update(self.environment)
        environment["TARVIK_RESULT_FILE"] = self.folder.file(RecordName)
        command = [self.program, "-cfg=" + self.folder.file(ConfigName)] + arguments
        # The program finds its transport libraries in ../Bindery/ from the
        # working folder, as it does when started from its installed bin/.
        # A session of its own keeps a terminal's Ctrl-C away from it: only
        # the one SIGTERM passed on here reaches it.
        self.child = subprocess.Popen(command, cwd=os.path.dirname(os.path.realpath(self.program)),
                                      env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, start_new_session=True)
        try:
            output, error = self.collect_output()
        except Exception:
            # The program must not run on unwatched: stopped as on a signal.
            self.forward_stop()
            raise
        finally:
            code = self.child.wait()
            self.child = None
        self.folder.remove_file(ConfigName)
        record = self.read_record()
        if self.stop_signal is not None:
            raise TStopRequested(self.stop_signal, record)
        return code, output, error, record

    def collect_output(self):
        """Both output streams until the program closes them."""
        child = self.child
        try:
            # "n" answers a question the program might ask; none is expected.
            child.stdin.write(b"n\n")
            child.stdin.close()
        except OSError:
            pass
        order = (child.stdout.fileno(), child.stderr.fileno())
        pieces = dict((descriptor, []) for descriptor in order)
        open_streams = set(order)
        while open_streams:
            ready = select.select(sorted(open_streams), [], [])[0]
            for descriptor in ready:
                chunk = os.read(descriptor, 65536)
                if not chunk:
                    open_streams.discard(descriptor)
                    continue
                pieces[descriptor].append(chunk)
                # The program prints nothing before it has read its
                # configuration file (or given up on it): the password need
                # not stay on disk for the rest of the run.
                self.folder.remove_file(ConfigName)
        texts = tuple(b"".join(pieces[descriptor]).decode("utf-8", "replace") for descriptor in order)
        child.stdout.close()
        child.stderr.close()
        return texts

    def read_record(self):
        path = self.folder.file(RecordName)
        if not os.path.exists(path):
            return None
        with open(path) as stream:
            record = json.load(stream)
        os.unlink(path)
        return record
