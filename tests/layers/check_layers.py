#!/usr/bin/env python3
"""Checks every #include of the C++ sources against the layer table.

usage: check_layers.py [ROOT]     (ROOT defaults to the repository this file is in)

Prints one line per broken rule, `file:line: what and why`, and exits 1 if there is any. The
include paths of the build already keep most breaks from compiling; this names the rule, and
catches what the paths cannot: a system header found by accident (SDL's, in /usr/include/SDL2),
a folder that is not in the table, a header reached by a relative path.
"""
import os
import re
import sys

# platform/ is a group of libraries, lowest first; no source file lies in platform/ itself.
PLATFORM = ["platform/system", "platform/storage", "platform/audio", "platform/engine", "platform/ui"]
BACKENDS = ["platform/sdl", "platform/web"]
LIBRARIES = PLATFORM + BACKENDS + ["pitch", "levels", "gameplay", "screens", "headless"]
BELOW_HEADLESS = PLATFORM + ["platform/sdl", "pitch", "levels", "gameplay", "screens", "headless"]

# Folder -> the project folders its files may include (its own always among them). The longest
# folder that holds a file decides.
MAY_INCLUDE = {
    "platform/system": ["platform/system"],
    "platform/storage": ["platform/system", "platform/storage"],
    "platform/audio": ["platform/system", "platform/audio"],
    "platform/engine": ["platform/system", "platform/audio", "platform/engine"],
    "platform/ui": ["platform/system", "platform/audio", "platform/engine", "platform/ui"],
    "platform/sdl": ["platform/system", "platform/audio", "platform/engine", "platform/sdl"],
    "platform/web": ["platform/system", "platform/storage", "platform/audio", "platform/engine", "platform/sdl",
                     "platform/web"],
    "pitch": PLATFORM + ["pitch"],
    "levels": PLATFORM + ["pitch", "levels"],
    "gameplay": PLATFORM + ["pitch", "levels", "gameplay"],
    "screens": PLATFORM + ["pitch", "levels", "gameplay", "screens"],
    "headless": BELOW_HEADLESS,
    # Each program includes only its own folder and the libraries, never another program's code.
    "app": BELOW_HEADLESS,
    "app/puffkin-web": PLATFORM + BACKENDS + ["pitch", "levels", "gameplay", "screens"],
    "tests": LIBRARIES + ["tests"],
    "bench": LIBRARIES + ["tests"],
}

# Inside each of platform's libraries a unit (a header and its source) includes another only one
# way; where a lower unit needs a higher one it owns a small interface that the higher implements
# (IScene, ObjectHost, ScrollRowsHost). The one circle kept is the scene object itself: an object
# holds its transform and components, and each of them reads through its object.
ONE_WAY = PLATFORM + BACKENDS
KEPT_CIRCLES = [{"platform/engine/Component", "platform/engine/GameObject", "platform/engine/Transform"}]

# System headers that belong to one layer: the window, sound and browser interfaces.
SYSTEM = [
    ("SDL", re.compile(r"^(SDL2/|SDL[_.])"),
     ["platform/sdl", "platform/web", "tests/platform_sdl", "bench/platform_sdl"]),
    ("ALSA", re.compile(r"^alsa/"), ["platform/sdl"]),
    ("emscripten", re.compile(r"^emscripten[/.]"), ["platform/web", "app/puffkin-web"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Build folders, tool caches and installed packages; every other folder with sources is in the table.
SKIP = re.compile(r"(^build[^/]*|(^|/)\.[^/]+|(^|/)node_modules)$")


def owner(path, table):
    """The longest folder of the table that holds `path` (a file or a folder), or None."""
    best = None
    for folder in table:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def folder_of_include(name):
    """The project folder an include path names, or None when it names no project folder."""
    top = name.split("/", 1)[0]
    if "/" not in name or top not in ("platform", "pitch", "levels", "gameplay", "screens", "headless", "app",
                                      "tests", "bench"):
        return None
    if top == "platform":
        return owner(os.path.dirname(name), PLATFORM + BACKENDS) or "platform"
    return top


def listing(folders):
    return ", ".join(f + "/" for f in folders)


def check_file(root, rel):
    problems = []
    folder = owner(os.path.dirname(rel), MAY_INCLUDE)
    if os.path.dirname(rel) == "platform":
        return [f"{rel}:1: platform/ holds only its libraries' folders ({listing(PLATFORM + BACKENDS)}); "
                f"move the file into the one it belongs to"]
    if folder is None:
        return [f"{rel}:1: {os.path.dirname(rel) or '.'}/ is not in the layer table "
                f"(tests/layers/check_layers.py): add it with the folders it may include"]
    allowed = MAY_INCLUDE[folder]
    here = os.path.dirname(rel)
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, name = m.groups()
            shown = f'"{name}"' if quote == '"' else f"<{name}>"
            where = f"{rel}:{number}: #include {shown}"
            for family, pattern, owners in SYSTEM:
                if pattern.match(name) and owner(rel, owners) is None:
                    problems.append(f"{where}: {family} is seen only by {listing(owners)}; "
                                    f"{here}/ goes through their C++ interface")
            if quote == "<" and folder_of_include(name) is None:
                continue
            if name.startswith("."):
                problems.append(f"{where}: a relative path reaches past the folder; include the header "
                                f"by its folder (\"{os.path.normpath(os.path.join(here, name))}\")")
                continue
            if "/" not in name:
                if not os.path.exists(os.path.join(root, here, name)):
                    problems.append(f"{where}: not in {here}/; include it by its folder (\"layer/{name}\")")
                continue
            target = folder_of_include(name)
            if target is None or target in allowed:
                continue
            if target == "platform":
                problems.append(f"{where}: platform/ holds only its libraries' folders; include the header "
                                f"from its library ({listing(PLATFORM)})")
            elif target == "app":
                problems.append(f"{where}: nothing includes a program's code; what several programs share "
                                f"belongs in a library (headless/ for the driving code)")
            else:
                problems.append(f"{where}: {folder}/ may include {listing(allowed)} only, not {target}/")
    return problems


def circles(root, folder):
    """The circles of includes among the units of one folder, each as (unit, its sorted members)."""
    edges = {}
    where = {}
    full = os.path.join(root, folder)
    for name in sorted(os.listdir(full)):
        if not name.endswith(SOURCES) or not os.path.isfile(os.path.join(full, name)):
            continue
        unit = f"{folder}/{os.path.splitext(name)[0]}"
        edges.setdefault(unit, set())
        with open(os.path.join(full, name), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) != '"':
                    continue
                target = os.path.splitext(m.group(2) if "/" in m.group(2) else f"{folder}/{m.group(2)}")[0]
                if os.path.dirname(target) == folder and target != unit:
                    edges[unit].add(target)
                    where.setdefault((unit, target), f"{folder}/{name}:{number}: #include \"{m.group(2)}\"")
    # Tarjan's strongly connected components, iteratively.
    index, low, stack, on, found = {}, {}, [], set(), []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in edges:
                    continue
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                elif child in on:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    m = stack.pop()
                    on.discard(m)
                    members.append(m)
                    if m == node:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    problems = []
    for members in sorted(found):
        if set(members) in KEPT_CIRCLES:
            continue
        first = min(where[(a, b)] for a in members for b in members if (a, b) in where)
        names = ", ".join(os.path.basename(m) for m in members)
        problems.append(f"{first}: {names} include one another in a circle inside {folder}/; give the lower "
                        f"one a small interface of its own that the higher implements")
    return problems


def check_tree(root):
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir
        dirnames[:] = sorted(d for d in dirnames if not SKIP.search(f"{rel_dir}/{d}".lstrip("/")))
        for name in sorted(filenames):
            if name.endswith(SOURCES):
                problems += check_file(root, f"{rel_dir}/{name}".lstrip("/"))
    for folder in ONE_WAY:
        if os.path.isdir(os.path.join(root, folder)):
            problems += circles(root, folder)
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    problems = check_tree(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include line(s) break the layers (table: tests/layers/check_layers.py, "
              f"docs/architecture.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
