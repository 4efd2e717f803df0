#!/usr/bin/env python3
"""Lays out the served page from the linked game and the page's own files.

Files that change with a build get their content's hash in the name (puffkin.1a2b3c4d5e.wasm), so a
browser keeps them for good and an update downloads only what changed; index.html maps the plain
names to them. The service worker (sw.js) is stamped with the build's version and the files it keeps
for playing offline. Every file that compresses is also written as .br and .gz for the server.

    finish-page.py --link DIR --web DIR --worklet FILE --privacy FILE --icons DIR --locale DIR --out DIR
"""
import argparse
import gzip
import hashlib
import json
import pathlib
import re
import shutil
import subprocess
import sys

p = argparse.ArgumentParser()
for name in ("link", "web", "worklet", "privacy", "icons", "locale", "out"):
    p.add_argument("--" + name, required=True, type=pathlib.Path)
args = p.parse_args()

out = args.out
out.mkdir(parents=True, exist_ok=True)
# The last build's files go (older hashed names among them); nothing else in the folder is touched.
ours = ("puffkin.", "font.", "sounds.", "piano.", "capture-worklet.", "icon-", "index.html", "sw.js", "manifest.webmanifest", "privacy.")
for old in out.iterdir():
    if old.is_file() and old.name.startswith(ours):
        old.unlink()

def digest(data):
    return hashlib.sha256(data).hexdigest()[:10]

hashed = {}  # plain name -> hashed name
for src in [args.link / "puffkin.js", args.link / "puffkin.wasm", args.link / "puffkin.data",
            args.link / "font.js", args.link / "font.data", args.link / "sounds.js", args.link / "sounds.data",
            args.link / "piano.js", args.link / "piano.data",
            args.worklet,
            args.icons / "icon-32.png", args.icons / "icon-192.png", args.icons / "icon-512.png"]:
    data = src.read_bytes()
    name = f"{src.stem}.{digest(data)}{src.suffix}"
    (out / name).write_bytes(data)
    hashed[src.name] = name

manifest = json.loads((args.web / "manifest.webmanifest").read_text())
for icon in manifest["icons"]:
    icon["src"] = hashed[icon["src"]]
(out / "manifest.webmanifest").write_text(json.dumps(manifest, indent=2) + "\n")
# The privacy page and its translations beside it (privacy.de.html, ...).
pages = [args.privacy] + sorted(args.privacy.parent.glob(args.privacy.stem + ".*" + args.privacy.suffix))
for page in pages:
    shutil.copyfile(page, out / page.name)


def catalogue(path):
    """msgid -> msgstr of a gettext .po file: the header, fuzzy and untranslated entries left out."""
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    unquote = lambda text: re.sub(r"\\(.)", lambda m: escapes.get(m.group(1), m.group(1)), text)
    out, entry, field, fuzzy = {}, {}, None, False
    def finish():
        if entry.get("msgid") and entry.get("msgstr") and not entry.get("fuzzy") and "msgctxt" not in entry:
            out[entry["msgid"]] = entry["msgstr"]
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        m = re.match(r'^(msgctxt|msgid|msgstr)\s+"(.*)"$', line)
        if line.startswith("#,") and "fuzzy" in line:
            fuzzy = True
        elif m:
            if m.group(1) != "msgstr" and "msgstr" in entry:
                finish()
                entry = {}
            if m.group(1) == "msgid":
                entry["fuzzy"], fuzzy = fuzzy, False
            field = m.group(1)
            entry[field] = unquote(m.group(2))
        elif line.startswith('"') and field:
            entry[field] += unquote(line[1:-1])
    finish()
    return out


index = (args.web / "index.html").read_text()
sw = (args.web / "sw.js").read_text()
catalogues = {po.stem: catalogue(po) for po in sorted(args.locale.glob("*.po"))}


def named_in(source):
    """Of each language, the texts a source shows: those it names in quotes."""
    return json.dumps({lang: {k: v for k, v in entries.items() if json.dumps(k, ensure_ascii=False) in source}
                       for lang, entries in catalogues.items()}, ensure_ascii=False, sort_keys=True)


texts = named_in(index)
for token, value in (("@PUFFKIN_TEXTS@", texts),
                     ("@PUFFKIN_FILES@", json.dumps(hashed, sort_keys=True)),
                     ("@PUFFKIN_JS@", hashed["puffkin.js"]),
                     ("@PUFFKIN_WASM@", hashed["puffkin.wasm"]),
                     ("@PUFFKIN_DATA@", hashed["puffkin.data"]),
                     ("@PUFFKIN_LATE_JS@", json.dumps([hashed[f"{n}.js"] for n in ("font", "sounds", "piano")])),
                     ("@PUFFKIN_TAB_ICON@", hashed["icon-32.png"]),
                     ("@PUFFKIN_ICON@", hashed["icon-192.png"])):
    if token not in index:
        sys.exit(f"finish-page: {token} is missing from index.html")
    index = index.replace(token, value)
(out / "index.html").write_text(index)

# Everything the game needs offline; "./" is the page as a visitor opens it.
keep = ["./", "index.html", "manifest.webmanifest"] + [p.name for p in pages] + sorted(hashed.values())
version = digest("".join(f"{n}:{digest((out / n).read_bytes())}\n" for n in sorted(keep[1:])).encode())
for token, value in (("@PUFFKIN_VERSION@", version), ("@PUFFKIN_KEEP@", json.dumps(keep)),
                     ("@PUFFKIN_TEXTS@", named_in(sw))):
    if token not in sw:
        sys.exit(f"finish-page: {token} is missing from sw.js")
    sw = sw.replace(token, value)
(out / "sw.js").write_text(sw)

# Compressed copies beside the originals, where they save a tenth or more. Brotli at its best
# setting; gzip without a time stamp, so that a rebuild gives the same bytes.
brotli = shutil.which("brotli")
if not brotli:
    sys.exit("finish-page: brotli is missing (scripts/setup --web installs it)")
for f in sorted(out.iterdir()):
    if f.suffix in (".png", ".br", ".gz"):
        continue
    data = f.read_bytes()
    gz = gzip.compress(data, compresslevel=9, mtime=0)
    if len(gz) < 0.9 * len(data):
        pathlib.Path(str(f) + ".gz").write_bytes(gz)
    br = pathlib.Path(str(f) + ".br")
    subprocess.run([brotli, "-q", "11", "-f", "-o", str(br), str(f)], check=True)
    if br.stat().st_size >= 0.9 * len(data):
        br.unlink()
print(f"finish-page: version {version}, " + ", ".join(f"{k} as {v}" for k, v in sorted(hashed.items())))
