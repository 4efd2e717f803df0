#!/usr/bin/env python3
"""The page's app icons from the game's own art: the fish (fin, body, pupil as the game places
them) on the water's colour, kept inside the middle 80 % so a launcher may cut it to any shape.

    make-icons.py ART_DIR OUT_DIR    writes icon.svg, icon-32.png (the tab's), icon-192.png and
                                     icon-512.png (rsvg-convert)
"""
import pathlib
import re
import subprocess
import sys

art, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)

# Pieces in the fish's local units (y up, body centre at the origin), as gameplay/Templates.cpp
# places them: centre and size.
pieces = [
    ("puffkin-fin.svg", (-0.55, 0.0), (0.4, 0.5)),
    ("puffkin-body.svg", (0.0, 0.0), (1.25, 1.0)),
    ("puffkin-pupil.svg", (0.33, 0.15), (0.12, 0.12)),
]
side = 2.1                      # icon side in those units: the fish stays inside the safe circle
centre = (-0.06, 0.0)

def nested(name, c, size, index):
    text = (art / name).read_text()
    body = re.sub(r"<\?xml[^>]*>", "", text).strip()
    # Ids stay apart when several pictures share one file.
    body = re.sub(r'id="([^"]+)"', lambda m: f'id="p{index}-{m.group(1)}"', body)
    body = re.sub(r"url\(#([^)]+)\)", lambda m: f"url(#p{index}-{m.group(1)})", body)
    body = re.sub(r'href="#([^"]+)"', lambda m: f'href="#p{index}-{m.group(1)}"', body)
    x = c[0] - size[0] / 2 - (centre[0] - side / 2)
    y = (side / 2 - centre[1]) - (c[1] + size[1] / 2)
    attrs = f'x="{x:.4f}" y="{y:.4f}" width="{size[0]}" height="{size[1]}" preserveAspectRatio="none"'
    body = re.sub(r'\s(width|height)="[^"]*"', "", body, count=2)
    return body.replace("<svg", f"<svg {attrs}", 1)

svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 {side} {side}">',
       '<defs><linearGradient id="water" x1="0" y1="0" x2="0" y2="1">'
       '<stop offset="0" stop-color="#1d6fa3"/><stop offset="1" stop-color="#0b3c5d"/></linearGradient></defs>',
       f'<rect width="{side}" height="{side}" fill="url(#water)"/>']
svg += [nested(n, c, s, i) for i, (n, c, s) in enumerate(pieces)]
svg.append("</svg>")
(out / "icon.svg").write_text("\n".join(svg) + "\n")
for px in (32, 192, 512):
    subprocess.run(["rsvg-convert", "-w", str(px), "-h", str(px), "-o", str(out / f"icon-{px}.png"),
                    str(out / "icon.svg")], check=True)
