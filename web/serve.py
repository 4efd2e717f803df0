#!/usr/bin/env python3
"""Serves the built page: the pre-compressed copy a browser accepts (brotli, else gzip) with its
Content-Encoding, hashed files cached for good, every other file revalidated on each visit.

    serve.py DIR [--port N] [--bind ADDRESS] [--https CERT KEY] [--log]

--port 0 takes a free port. The first line printed is "serving on http(s)://ADDRESS:PORT/".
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
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".wasm": "application/wasm", ".data": "application/octet-stream", ".png": "image/png",
         ".webmanifest": "application/manifest+json", ".json": "application/json", ".svg": "image/svg+xml",
         ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8"}
HASHED = re.compile(r"\.[0-9a-f]{10}\.[a-z]+$")

p = argparse.ArgumentParser()
p.add_argument("dir")
p.add_argument("--port", type=int, default=8000)
p.add_argument("--bind", default="")
p.add_argument("--https", nargs=2, metavar=("CERT", "KEY"))
p.add_argument("--log", action="store_true")
args = p.parse_args()
root = os.path.realpath(args.dir)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "puffkin-serve"

    def log_message(self, fmt, *a):
        pass

    def note(self, path, status, sent, encoding=""):
        if args.log:
            print(json.dumps({"path": path, "status": status, "bytes": sent, "encoding": encoding}), flush=True)

    def refuse(self, status, path):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.note(path, status, 0)

    def do_HEAD(self):
        self.respond(head=True)

    def do_GET(self):
        self.respond(head=False)

    def respond(self, head):
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/") or "index.html"
        # Only files inside the folder, by their plain names: no way out through "..", links or
        # hidden files, and no listing of folders.
        full = os.path.realpath(os.path.join(root, rel))
        if (not full.startswith(root + os.sep) or any(part.startswith(".") for part in rel.split("/"))
                or not os.path.isfile(full)):
            return self.refuse(404, rel)
        accepted = {t.split(";")[0].strip() for t in self.headers.get("Accept-Encoding", "").split(",")}
        body, encoding = full, ""
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):
            if enc in accepted and os.path.isfile(full + ext):
                body, encoding = full + ext, enc
                break
        st = os.stat(body)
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
        with open(body, "rb") as f:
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
print(f"serving on {scheme}://{host}:{server.server_address[1]}/", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
