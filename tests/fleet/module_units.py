# The module's own logic without a BMC: the message built from the result
# record (text and reason), the pinned checksum's form and the digests, the
# update decision, and the stop handler of the program runner against a
# program that stays away from the BMC. Exit 77 (skipped) without Ansible.
# Usage: python3 module_units.py SOURCE_DIR
import hashlib
import io
import os
import signal
import sys
import tempfile
import unittest

work = tempfile.mkdtemp(prefix="tarvik-module-units.")
os.makedirs(os.path.join(work, "ansible_collections", "tarvik"))
os.symlink(os.path.join(os.path.abspath(sys.argv.pop(1)), "ansible", "tarvik", "bmc"),
           os.path.join(work, "ansible_collections", "tarvik", "bmc"))
sys.path.insert(0, work)
try:
    import ansible.module_utils.basic  # noqa: F401 (only whether it is there)
except ImportError:
    print("module units skipped: Ansible is not installed for %s" % sys.executable)
    sys.exit(77)

from ansible_collections.tarvik.bmc.plugins.module_utils import image_checksum, program_run  # noqa: E402
from ansible_collections.tarvik.bmc.plugins.modules import bmc_firmware  # noqa: E402


class OutcomeTextTest(unittest.TestCase):
    Cases = (
        # record, message
        ({"text": "Failed to Load Library"}, "Failed to Load Library"),
        ({"text": "Failed to Load Library", "reason": ""}, "Failed to Load Library"),
        ({"text": "Failed to Load Library", "reason": "   RMCP+ session not opened: the password does not match\n"},
         "Failed to Load Library: RMCP+ session not opened: the password does not match"),
        ({"text": "Failed to Copy Firmware Image File\nRetry Limit Reached", "reason": "   System reason: refused"},
         "Failed to Copy Firmware Image File\nRetry Limit Reached: System reason: refused"),
        ({"text": "Failed", "reason": "   Library not loaded: a\n   System reason: b\n"},
         "Failed: Library not loaded: a; System reason: b"),
        ({"text": "", "reason": "   KCS interface not opened: no device"}, "KCS interface not opened: no device"),
        ({"text": None, "reason": None}, ""),
    )

    def test_message_of_each_record(self):
        for record, message in self.Cases:
            with self.subTest(record=record):
                self.assertEqual(bmc_firmware.outcome_text(record), message)


class ChecksumTest(unittest.TestCase):
    Digest = "ab" * 32

    def test_forms(self):
        cases = (
            ("sha256:" + self.Digest, self.Digest),
            ("sha256:" + self.Digest.upper(), self.Digest),
            (" sha256:%s\n" % self.Digest, self.Digest),
            ("sha256:" + self.Digest[:-1], None),
            ("sha256:" + self.Digest + "0", None),
            ("sha1:" + self.Digest, None),
            ("SHA256:" + self.Digest, None),
            (self.Digest, None),
            ("sha256:" + "g" * 64, None),
        )
        for text, wanted in cases:
            with self.subTest(text=text):
                self.assertEqual(image_checksum.parse_checksum(text), wanted)

    def test_file_read_in_pieces_gives_the_whole_digest(self):
        data = os.urandom(image_checksum.ChunkSize * 2 + 17)
        with tempfile.NamedTemporaryFile(dir=work) as image:
            image.write(data)
            image.flush()
            self.assertEqual(image_checksum.file_checksum(image.name), hashlib.sha256(data).hexdigest())

    def test_http_opened_through_the_given_opener(self):
        opened = []

        def open_http(url, timeout):
            opened.append(url)
            return io.BytesIO(b"image")

        digest = image_checksum.served_checksum("http://u:p@127.0.0.1:8/fw.bin", open_http)
        self.assertEqual(digest, hashlib.sha256(b"image").hexdigest())
        self.assertEqual(opened, ["http://u:p@127.0.0.1:8/fw.bin"])


class FtpChecksumTest(unittest.TestCase):
    """What an ftp server serves, fetched with the URI's own login."""

    def setUp(self):
        import logging
        import threading
        import warnings

        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                from pyftpdlib.authorizers import DummyAuthorizer
                from pyftpdlib.handlers import FTPHandler
                from pyftpdlib.log import config_logging
                from pyftpdlib.servers import FTPServer
        except ImportError:
            self.skipTest("pyftpdlib is not installed (scripts/install-deps.sh installs it)")
        config_logging(level=logging.ERROR)
        self.folder = tempfile.mkdtemp(dir=work)
        with open(os.path.join(self.folder, "fw.bin"), "wb") as image:
            image.write(b"served image")
        authorizer = DummyAuthorizer()
        authorizer.add_user("fleet", "s3cret", self.folder, perm="elr")
        handler = type("Handler", (FTPHandler,), {"authorizer": authorizer})
        self.server = FTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.socket.getsockname()[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"timeout": 0.1})
        self.thread.start()

    def tearDown(self):
        self.server.close_all()
        self.thread.join(5)

    def test_login_of_the_uri(self):
        uri = "ftp://fleet:s3cret@127.0.0.1:%d/fw.bin" % self.port
        self.assertEqual(image_checksum.served_checksum(uri, None), hashlib.sha256(b"served image").hexdigest())


class DecideTest(unittest.TestCase):
    def test_policies(self):
        cases = (
            # policy, before, image, verdict kind (None: update)
            ("normal", (1, 0, 0), (2, 0, 0), None),
            ("normal", (2, 0, 0), (2, 0, 0), "skip"),
            ("normal", (2, 0, 0), (1, 9, 9), "fail"),
            ("downgrade", (2, 0, 0), (1, 0, 0), None),
            ("downgrade", (2, 0, 0), (2, 0, 1), "fail"),
            ("downgrade", (2, 0, 0), (2, 0, 0), "skip"),
            ("force", (2, 0, 0), (2, 0, 0), None),
            ("force", (2, 0, 0), (1, 0, 0), None),
        )
        for policy, before, image, kind in cases:
            with self.subTest(policy=policy, before=before, image=image):
                verdict = bmc_firmware.decide(policy, before, image)
                self.assertEqual(verdict[0] if verdict else None, kind)


class StopSignalTest(unittest.TestCase):
    """The runner against a shell that stands in for the program's stop handling."""

    # Says it is ready, waits for SIGTERM, says so and waits a little longer,
    # so that a second SIGTERM would be counted in the record it writes.
    Program = """#!/bin/sh
terms=0
trap 'terms=$((terms + 1))' TERM
echo ready
while [ "$terms" = 0 ]; do sleep 0.05; done
echo stopping
sleep 0.3
printf '{"result": 58, "text": "Interrupted", "terms": %d}' "$terms" >"$TARVIK_RESULT_FILE"
exit 58
"""

    def setUp(self):
        self.folder = program_run.TPrivateFolder()
        self.program = os.path.join(work, "fake-program")
        with open(self.program, "w") as stream:
            stream.write(self.Program)
        os.chmod(self.program, 0o700)

    def tearDown(self):
        self.folder.remove()

    def test_signal_without_a_running_program_stops_at_once(self):
        with program_run.TProgramRunner(self.program, self.folder, {}) as runner:
            with self.assertRaises(program_run.TStopRequested) as stop:
                os.kill(os.getpid(), signal.SIGHUP)
            self.assertEqual(stop.exception.number, signal.SIGHUP)
            # No later run starts once a stop was asked for.
            self.assertRaises(program_run.TStopRequested, runner.run, ["A = 1"], [])
        self.assertFalse(os.path.exists(self.folder.file(program_run.ConfigName)))

    def test_signals_while_the_program_runs_reach_it_once(self):
        # Each piece of output removes the configuration file: a SIGTERM to
        # the module after "ready", a SIGINT after "stopping" (not while the
        # first signal's handler removes the file).
        with program_run.TProgramRunner(self.program, self.folder, {}) as runner:
            original = self.folder.remove_file

            signals = [signal.SIGTERM, signal.SIGINT]

            def remove_file(name):
                original(name)
                if runner.child is None or name != program_run.ConfigName or not signals:
                    return
                if runner.stop_signal is None or runner.forwarded:
                    os.kill(os.getpid(), signals.pop(0))

            self.folder.remove_file = remove_file
            with self.assertRaises(program_run.TStopRequested) as stop:
                runner.run(["BMCPassword = secret"], [])
        self.assertEqual(stop.exception.number, signal.SIGTERM)
        self.assertEqual(stop.exception.record, {"result": 58, "text": "Interrupted", "terms": 1})
        self.assertEqual(os.listdir(self.folder.path), [])
        self.assertIs(signal.getsignal(signal.SIGTERM), signal.SIG_DFL)


if __name__ == "__main__":
    try:
        unittest.main(verbosity=1)
    finally:
        import shutil

        shutil.rmtree(work, ignore_errors=True)
