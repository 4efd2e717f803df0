#!/usr/bin/env python3
"""Serves the built page: the pre-compressed copy a browser accepts (brotli, else gzip) with its
Content-Encoding, hashed files cached for good, every other file revalidated on each visit.

    serve.py DIR [--port N] [--bind ADDRESS] [--https CERT KEY] [--log]

--port 0 takes a free port. The first line printed is "serving on http(s)://ADDRESS:PORT/".
It listens on 127.0.0.1 only unless --bind names another address (0.0.0.0: every interface, for
a phone on the same network; it says so on stderr).
--log prints one JSON line per response (path, status, bytes of body sent, encoding) for tests.
"""
import argparse
import email.utils
import hashlib
import http.server
import json
import os
import re
import ssl
import sys
import threading
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".wasm": "application/wasm", ".data": "application/octet-stream", ".png": "image/png",
         ".webmanifest": "application/manifest+json", ".json": "application/json", ".svg": "image/svg+xml",
         ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8"}
HASHED = re.compile(r"\.[0-9a-f]{10}\.[a-z]+$")

p = argparse.ArgumentParser()
p.add_argument("dir")
p.add_argument("--port", type=int, default=8000)
p.add_argument("--bind", default="127.0.0.1")
p.add_argument("--https", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--log", action="store_true")
args = p.parse_args()
root = os.path.realpath(args.dir)


log_lock = threading.Lock()


def inside(path):
    """The resolved path when it is a file inside the page folder, else None."""
    full = os.path.realpath(path)
    return full if full.startswith(root + os.sep) and os.path.isfile(full) else None


def codings(header):
    """The q-value of each coding named in Accept-Encoding ("*" included); a bad q counts as 0."""
    q = {}
    for item in header.split(","):
        name, _, params = item.partition(";")
        name = name.strip().lower()
        if not name:
            continue
        value = 1.0
        for param in params.split(";"):
            key, _, v = param.partition("=")
            if key.strip().lower() == "q":
                try:
                    value = float(v.strip())
                except ValueError:
                    value = 0.0
                if not 0.0 <= value <= 1.0:
                    value = 0.0
        q[name] = value
    return q


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "puffkin-serve"

    def log_message(self, fmt, *a):
        pass

    def note(self, path, status, sent, encoding=""):
        if args.log:
            line = json.dumps({"path": path, "status": status, "bytes": sent, "encoding": encoding}) + "\n"
            with log_lock:  # one write per line, so parallel requests never mix their lines
                sys.stdout.write(line)
                sys.stdout.flush()

    def refuse(self, status, path):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.note(path, status, 0)

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def answer(self, head):
        self.started = False
        try:
            self.respond(head)
        except (BrokenPipeError, ConnectionResetError):
            raise
        except Exception:  # every request gets an answer, even one that finds a fault of ours
            if self.started:
                raise
            self.close_connection = True
            self.refuse(500, self.path[:200])

    def send_response(self, *a, **k):
        self.started = True
        super().send_response(*a, **k)

    def respond(self, head):
        raw = urllib.parse.urlsplit(self.path).path
        try:
            rel = urllib.parse.unquote(raw, errors="strict").lstrip("/") or "index.html"
        except UnicodeDecodeError:
            return self.refuse(400, raw[:200])
        if not raw.startswith("/") or any(ord(c) < 0x20 or ord(c) == 0x7f for c in rel) or "\\" in rel:
            return self.refuse(400, raw[:200])
        # Only files inside the folder, by their plain names: no way out through "..", links or
        # hidden files, and no listing of folders. A compressed copy is checked the same way.
        full = inside(os.path.join(root, rel))
        if not full or any(part.startswith(".") for part in rel.split("/")):
            return self.refuse(404, rel)
        q = codings(self.headers.get("Accept-Encoding", ""))
        body, encoding = full, ""
        best = 0.0
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):  # brotli first when both weigh the same
            weight = q.get(enc, q.get("*", 0.0))
            copy = inside(os.path.join(root, rel) + ext) if weight > best else None
            if copy:
                body, encoding, best = copy, enc, weight
        # Opened as resolved (a link swapped in since is not followed) and measured once opened.
        f = os.fdopen(os.open(body, os.O_RDONLY | os.O_NOFOLLOW), "rb")
        with f:
            self.send_file(f, rel, full, body, encoding, head)

    def send_file(self, f, rel, full, body, encoding, head):
        st = os.fstat(f.fileno())
        etag = '"%s"' % hashlib.sha256(f"{body}:{st.st_size}:{st.st_mtime_ns}".encode()).hexdigest()[:16]
        headers = {"Content-Type": TYPES.get(os.path.splitext(full)[1], "application/octet-stream"),
                   "Vary": "Accept-Encoding", "ETag": etag,
                   "Last-Modified": email.utils.formatdate(st.st_mtime, usegmt=True),
                   "Cache-Control": "public, max-age=31536000, immutable" if HASHED.search(rel) else "no-cache",
                   "X-Content-Type-Options": "nosniff"}
        if encoding:
            headers["Content-Encoding"] = encoding
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            for k in ("ETag", "Cache-Control", "Vary"):
                self.send_header(k, headers[k])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return self.note(rel, 304, 0, encoding)
        self.send_response(200)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(st.st_size))
        self.end_headers()
        if head:
            return self.note(rel, 200, 0, encoding)
        while chunk := f.read(1 << 16):
            self.wfile.write(chunk)
        self.note(rel, 200, st.st_size, encoding)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a browser that goes away mid-file is no error of ours


server = Server((args.bind, args.port), Handler)
scheme = "http"
if args.https:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(*args.https)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    scheme = "https"
host = args.bind or "0.0.0.0"
if host not in ("127.0.0.1", "localhost", "::1"):
    print(f"serve: listening on {host}: open to every machine that can reach this one", file=sys.stderr, flush=True)
print(f"serving on {scheme}://{host}:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
