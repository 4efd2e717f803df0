#!/usr/bin/env python3
"""The page server on a throw-away folder: what it sends (compressed copies included) stays inside
the folder, every request gets an answer, Accept-Encoding's q-values count, log lines stay whole
under parallel requests, and it listens on loopback unless told otherwise."""
import concurrent.futures
import gzip
import http.client
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")


class Served:
    def __init__(self, folder, *extra):
        self.proc = subprocess.Popen([sys.executable, SERVE, folder, "--port", "0", "--log", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first = self.proc.stdout.readline().strip()
        self.port = int(self.first.rsplit(":", 1)[1].strip("/"))
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def get(self, path, headers=None, method="GET"):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        c.putrequest(method, path, skip_accept_encoding=True)
        for k, v in (headers or {}).items():
            c.putheader(k, v)
        c.endheaders()
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, dict(r.getheaders()), body

    def stop(self):
        self.proc.terminate()
        _, err = self.proc.communicate(timeout=5)
        self.reader.join(timeout=5)
        return err


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        base = cls.tmp.name
        cls.page = os.path.join(base, "page")
        os.mkdir(cls.page)
        cls.secret = os.path.join(base, "secret.txt")
        with open(cls.secret, "wb") as f:
            f.write(b"outside the page folder")
        with open(os.path.join(cls.page, "a.txt"), "wb") as f:
            f.write(b"plain a")
        # A compressed copy that leads out of the folder must never be sent for a.txt.
        os.symlink(cls.secret, os.path.join(cls.page, "a.txt.gz"))
        os.symlink(cls.secret, os.path.join(cls.page, "a.txt.br"))
        os.symlink(cls.secret, os.path.join(cls.page, "out.txt"))
        with open(os.path.join(cls.page, "b.js"), "wb") as f:
            f.write(b"plain b")
        with open(os.path.join(cls.page, "b.js.gz"), "wb") as f:
            f.write(gzip.compress(b"plain b"))
        with open(os.path.join(cls.page, "b.js.br"), "wb") as f:
            f.write(b"brotli b")  # not real brotli: the test only reads which copy came
        cls.server = Served(cls.page)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tmp.cleanup()

    def test_nothing_outside_the_folder_is_sent(self):
        for encoding in ("gzip", "br", "gzip, br", ""):
            status, headers, body = self.server.get("/a.txt", {"Accept-Encoding": encoding} if encoding else {})
            self.assertEqual((status, body), (200, b"plain a"), encoding)
            self.assertNotIn("Content-Encoding", headers)
        for path in ("/out.txt", "/../secret.txt", "/%2e%2e/secret.txt", "/a.txt.gz/..%2f..%2fsecret.txt"):
            status, _, body = self.server.get(path)
            self.assertEqual(status, 404, path)
            self.assertNotIn(b"outside", body)

    def test_a_malformed_path_gets_400(self):
        for path in ("/a%00.txt", "/%00", "/a.txt%0a", "/%ff%fe", "/a%7f", "/a\\x"):
            status, _, body = self.server.get(path)
            self.assertEqual((status, body), (400, b""), path)
        self.assertEqual(self.server.get("/a.txt")[0], 200)  # and it still serves

    def test_q_values_choose_the_copy(self):
        cases = [
            ("gzip, br", "br"),
            ("gzip;q=1, br;q=0.5", "gzip"),
            ("br;q=0, gzip;q=0", ""),
            ("gzip;q=0", ""),
            ("br;q=0, *", "gzip"),
            ("*;q=0.2", "br"),
            ("*;q=0", ""),
            ("gzip;q=zero", ""),
            ("GZIP", "gzip"),
            ("identity", ""),
        ]
        for accept, expected in cases:
            status, headers, body = self.server.get("/b.js", {"Accept-Encoding": accept})
            self.assertEqual(status, 200, accept)
            self.assertEqual(headers.get("Content-Encoding", ""), expected, accept)
            want = {"": b"plain b", "gzip": gzip.compress(b"plain b"), "br": b"brotli b"}[expected]
            if expected == "gzip":
                self.assertEqual(gzip.decompress(body), b"plain b", accept)
            else:
                self.assertEqual(body, want, accept)

    def test_parallel_requests_write_whole_log_lines(self):
        # Paths of their own, so that a late line of another test is not counted.
        for i in range(25):
            with open(os.path.join(self.page, f"par-{i}.js"), "wb") as f:
                f.write(b"x" * (1000 * i))
        paths = [f"/par-{i}.js" for i in range(25)] + [f"/par-missing-{i}" for i in range(25)]
        paths += [f"/par-{i}%00" for i in range(25)] + [f"/par-{i}.js" for i in range(25)]
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            list(pool.map(lambda p: self.server.get(p, {"Accept-Encoding": "gzip"}), paths))
        ours = []
        for _ in range(100):
            ours = [json.loads(line) for line in self.server.lines if "par-" in line]
            if len(ours) >= len(paths):
                break
            threading.Event().wait(0.02)
        self.assertEqual(len(ours), len(paths))
        self.assertEqual(sorted(e["status"] for e in ours), [200] * 50 + [400] * 25 + [404] * 25)


class BindTest(unittest.TestCase):
    def test_loopback_by_default_and_every_interface_only_when_asked(self):
        with tempfile.TemporaryDirectory() as page:
            s = Served(page)
            self.assertTrue(s.first.startswith("serving on http://127.0.0.1:"), s.first)
            self.assertEqual(s.stop(), "")
            s = Served(page, "--bind", "0.0.0.0")
            self.assertTrue(s.first.startswith("serving on http://0.0.0.0:"), s.first)
            self.assertIn("open to every machine", s.stop())


if __name__ == "__main__":
    unittest.main()
