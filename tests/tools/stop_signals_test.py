#!/usr/bin/env python3
"""Each tool, busy with something long, gets SIGTERM or SIGINT and must end within a second with
status 128 + the signal's number."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin"


class StopSignals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def stops(self, args, sig, busy_after=1.0):
        env = dict(os.environ, PUFFKIN_DATA_DIR=os.path.join(self.tmp.name, "data"))
        with tempfile.TemporaryFile() as err:
            p = subprocess.Popen([os.path.join(BIN, args[0])] + args[1:], stdout=subprocess.DEVNULL, stderr=err,
                                 env=env)
            try:
                time.sleep(busy_after)
                self.assertIsNone(p.poll(), f"{args[0]} ended before the signal")
                p.send_signal(sig)
                sent = time.monotonic()
                try:
                    p.wait(timeout=1.0)
                except subprocess.TimeoutExpired:
                    self.fail(f"{args} ignored {sig.name} for a second")
                self.assertLess(time.monotonic() - sent, 1.0)
                err.seek(0)
                self.assertEqual(p.returncode, 128 + sig, f"{args}: {err.read()!r}")
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()

    def test_every_tool(self):
        cases = [
            (["puffkin-play-level", "--tutorial", "--wait", "60"], signal.SIGTERM),  # waiting for the count-in
            (["puffkin-play-level", "--tutorial", "--wait", "60"], signal.SIGINT),
            (["puffkin"], signal.SIGTERM),  # the game in a window
            (["puffkin", "--screenshot", os.path.join(self.tmp.name, "a.png"), "--frames", "100000"], signal.SIGINT),
            (["puffkin-sim", "--flow", "first-start", "--frames", os.path.join(self.tmp.name, "frames")],
             signal.SIGTERM),
        ]
        for args, sig in cases:
            with self.subTest(tool=args[0], signal=sig.name):
                self.stops(args, sig)


if __name__ == "__main__":
    unittest.main()
