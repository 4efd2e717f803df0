#!/usr/bin/env python3
"""Every language's catalogue against the template (content/locale/puffkin.pot): the same texts,
each translated, with the same {0} places, and every letter inside the browser's cut of the font
(the unicode ranges in app/puffkin-web/CMakeLists.txt), the songs' names too; and each language's
privacy page."""
import pathlib
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}


def unquote(text):
    return re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def entries(path):
    """msgid -> msgstr of a .po file, in order (the header left out)."""
    out, field, cur = {}, None, {}
    for line in path.read_text(encoding="utf-8").splitlines() + ["msgid \"\""]:
        line = line.strip()
        m = re.match(r'^(msgid|msgstr|msgctxt)\s+"(.*)"$', line)
        if m:
            if m.group(1) in ("msgid", "msgctxt") and "msgstr" in cur:
                if cur["msgid"]:
                    out[cur["msgid"]] = cur["msgstr"]
                cur = {}
            field = m.group(1)
            cur[field] = unquote(m.group(2))
        elif line.startswith('"') and field:
            cur[field] += unquote(line[1:-1])
    return out


def font_ranges(root):
    text = (root / "app/puffkin-web/CMakeLists.txt").read_text()
    unicodes = re.search(r'set\(font_unicodes "([^"]+)"\)', text).group(1)
    ranges = []
    for piece in unicodes.split(","):
        lo, _, hi = piece.removeprefix("U+").partition("-")
        ranges.append((int(lo, 16), int(hi or lo, 16)))
    return ranges


def main():
    root = pathlib.Path(sys.argv[1])
    locale = root / "content/locale"
    template = entries(locale / "puffkin.pot")
    ranges = font_ranges(root)
    problems = []
    pos = sorted(locale.glob("*.po"))
    if not pos:
        problems.append(f"{locale}: no .po files")
    for po in pos:
        got = entries(po)
        for msgid in template:
            if msgid not in got:
                problems.append(f"{po.name}: {msgid!r} is missing (copy it from puffkin.pot and translate it)")
            elif not got[msgid]:
                problems.append(f"{po.name}: {msgid!r} is not translated")
        for msgid, msgstr in got.items():
            if msgid not in template:
                problems.append(f"{po.name}: {msgid!r} is not in puffkin.pot (a text the game no longer shows?)")
                continue
            if msgstr and sorted(re.findall(r"\{\d\}", msgid)) != sorted(re.findall(r"\{\d\}", msgstr)):
                problems.append(f"{po.name}: {msgid!r} and its translation {msgstr!r} fill different places")
            for ch in msgstr:
                if ch != "\n" and not any(lo <= ord(ch) <= hi for lo, hi in ranges):
                    problems.append(f"{po.name}: {ch!r} (U+{ord(ch):04X}) in {msgstr!r} is not in the page's font")
    # The songs' names, in their own language and the others', are drawn with the same font.
    for song in sorted((root / "content/songs").glob("*.toml")):
        for line in song.read_text(encoding="utf-8").splitlines():
            if re.match(r"^(name|names)\s*=", line):
                for ch in line:
                    if not any(lo <= ord(ch) <= hi for lo, hi in ranges):
                        problems.append(f"{song.name}: {ch!r} (U+{ord(ch):04X}) in a name is not in the page's font")
    # Each language's privacy page beside the English one, marked with its language.
    for po in pos:
        page = root / "content" / f"privacy.{po.stem}.html"
        if not page.exists():
            problems.append(f"{page}: missing (the privacy page in {po.stem}, translated from privacy.html)")
        elif f'<html lang="{po.stem}">' not in page.read_text(encoding="utf-8"):
            problems.append(f'{page}: has no <html lang="{po.stem}">')
    for p in problems:
        print(p)
    print(f"{len(pos)} catalogues, {len(template)} texts: {'fine' if not problems else 'problems above'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
