#!/usr/bin/env python3
"""Quick authoring check for the song pack, independent of the C++ build.

Compiles every level of content/ with the notation rules the game uses, then prints per level
the lanes, the note count, the playing time, and what a song writer needs to fix: dropped lines,
passages the fish cannot swim in time (with a safety margin for its own width and the spikes),
Kids levels that use more than four notes or span more than a fifth, and levels without a bonus.

    scripts/check-notation.py [--melody] [content-dir]

--melody also prints each level's notes with their durations, to read a tune against the score.
Exit status 1 when any level has a problem.
"""
import sys
import tomllib
from pathlib import Path

NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
OBSTACLE, MOVABLE, PAUSE, BONUS, SOUND, SOUNDPAUSE = range(6)
KIND = ["obstacle", "movable", "pause", "bonus", "sound", "soundpause"]

H = 10.0
W = H * 16.0 / 9.0
SWIM = 10.0          # avatar speed, world units per second
# The passage rule of the level checker (levels/LevelChecker.cpp), measured with the simulator:
VOICE_TO_MOVE = 0.30  # s from the end of a gap's block until a pitch event sends the fish on
BODY = 0.73           # world units scrolled while the fish gets clear of the spikes and its body
TARGET_RADIUS = 1.0   # the steering aims at a passed gap until it is this far behind
EVENT = 0.18          # s between pitch events
SAFETY = 0.10         # s kept in hand on every passage
BONUS_WIDTH = 0.6     # world units
DEFAULTS = dict(speed=3.5, noteLength=0.6, pauseLength=1.0, soundLength=2.0,
                soundPauseLength=1.0, afterMovablePauseLength=0.5)


def note_midi(raw):
    if not raw:
        return -1
    if len(raw) == 1:
        name, octave = raw, "-1"
    else:
        n = 2 if raw[1] == "#" else 1
        name, octave = raw[:n], raw[n:].strip()
        try:
            octave = int(octave)
        except ValueError:
            return -1
        if octave < -1 or octave > 9:
            return -1
    idx = next((i for i, nm in enumerate(NAMES) if nm.startswith(name)), -1)
    if idx < 0:
        return -1
    return idx + 12 * int(octave) + 12


def trailing(s, c):
    return len(s) - len(s.rstrip(c))


def stars(text):
    n = trailing(text, "*")
    midi = note_midi(text[:len(text) - n] if n else text)
    if midi < 0 or midi > 127:
        return None
    return midi, n + 1


def compile_notation(text):
    marks, drops = [], []
    for no, line in enumerate(text.split("\n"), 1):
        s = line.split(";", 1)[0].strip()
        if not s:
            continue
        c = s[0]
        if c == "-":
            marks.append((PAUSE, 0, trailing(s, "-"), no))
        elif c == "+":
            m = note_midi(s[1:])
            if m < 0 or m > 127:
                drops.append((no, s, "bonus note is not a note"))
            else:
                marks.append((BONUS, m, 1, no))
        elif c == "|":
            r = stars(s[1:])
            if r is None:
                drops.append((no, s, "movable note is not a note"))
            else:
                marks.append((MOVABLE, r[0], 1, no))
        elif c in "%*" and len(s) >= 2 and s[1] == "-":
            marks.append((SOUNDPAUSE, 0, 1 + trailing(s[1:], "*"), no))
        elif c in "%*":
            r = stars(s[1:])
            if r is None:
                drops.append((no, s, "hint note is not a note"))
            else:
                marks.append((SOUND, r[0], r[1], no))
        else:
            r = stars(s)
            if r is None:
                drops.append((no, s, "not a note"))
            else:
                marks.append((OBSTACLE, r[0], r[1], no))
    return marks, drops


def name(m):
    return f"{NAMES[m % 12]}{m // 12 - 1}"


def check_level(title, lv, padding, is_kids, show):
    p = dict(DEFAULTS)
    p.update({k: float(v) for k, v in lv.items() if k in DEFAULTS})
    marks, drops = compile_notation(lv.get("notation", ""))
    problems = [f"line {no}: dropped '{s}' ({why})" for no, s, why in drops]
    if lv.get("slots"):
        lanes = [note_midi(sl["note"]) for sl in lv["slots"]]
        ranges = [(note_midi(sl["start"]), note_midi(sl["end"])) for sl in lv["slots"]]
    else:
        lanes = sorted({m for t, m, _, _ in marks if t in (OBSTACLE, MOVABLE, BONUS)})
        ranges = [(m - 1, m + 1) for m in lanes]
    n = len(lanes)

    def lane_of(m):
        for i in range(n - 1):
            if lanes[i] == m:
                return i
        return max(n - 1, 0)

    spacing = (H - 2 * padding * H) / max(n, 1)
    speed = p["speed"]
    travel = (W - (W * 0.5 - W * 0.25)) / speed
    t = p["pauseLength"]
    prev = None            # (lane, time the fish is through it, line, movable)
    bonuses = 0
    end = t
    for i, (kind, midi, length, no) in enumerate(marks):
        before_sound = i + 1 < len(marks) and marks[i + 1][0] == SOUND
        width_t = 0.0
        if kind in (OBSTACLE, MOVABLE, BONUS):
            lane = lane_of(midi)
            if prev is not None and lane != prev[0]:
                free = t - prev[1]
                swim = abs(lane - prev[0]) * spacing / SWIM + BODY / speed
                need = VOICE_TO_MOVE + swim + SAFETY
                lo, hi = ranges[prev[0]]
                if not prev[3] and lo <= lanes[lane] <= hi:
                    need = max(need, min(max(free, 0) / 2, TARGET_RADIUS / speed) + EVENT + swim + SAFETY)
                if free < need - 1e-6:
                    problems.append(f"line {no}: {name(midi)} comes {free:.2f}s after line {prev[2]}"
                                    f" but the fish needs {need:.2f}s")
            if kind == BONUS:
                bonuses += 1
                width_t = BONUS_WIDTH / speed
            else:
                width_t = p["noteLength"] * length
            through = t if kind == MOVABLE else t + width_t
            prev = (lane, through, no, kind == MOVABLE)
            end = max(end, t + width_t + travel)
        if kind == OBSTACLE:
            wait = p["noteLength"] * length + (travel if before_sound else p["pauseLength"])
        elif kind == MOVABLE:
            wait = p["noteLength"] * length + (travel if before_sound else p["afterMovablePauseLength"])
        elif kind == PAUSE:
            wait = travel if before_sound else p["pauseLength"] * length
        elif kind == BONUS:
            wait = travel if before_sound else p["pauseLength"]
        elif kind == SOUND:
            wait = p["soundLength"] * length + 0.1
            end = max(end, t + 0.5 + p["soundLength"] * length)
        else:
            wait = p["soundPauseLength"] * length
        t += wait
    end = max(end, t)
    sung = [m for k, m, _, _ in marks if k in (OBSTACLE, MOVABLE, BONUS)]
    notes = sum(1 for k, *_ in marks if k in (OBSTACLE, MOVABLE))
    if is_kids:
        distinct = sorted(set(sung))
        if len(distinct) > 4 or (distinct and distinct[-1] - distinct[0] > 7):
            problems.append(f"kids level uses {len(distinct)} notes over {distinct[-1] - distinct[0]} semitones")
    lane_names = " ".join(name(m) if 0 <= m <= 127 else "?" for m in lanes)
    print(f"{title}: {n} lanes [{lane_names}], {notes} notes, {bonuses} bonus,"
          f" {len(marks)} marks, {end:.0f} s")
    if show:
        line = []
        for kind, midi, length, _ in marks:
            tag = {OBSTACLE: "", MOVABLE: "|", BONUS: "+", SOUND: "%"}.get(kind)
            if tag is None:
                line.append("-" * length if kind == PAUSE else "%-")
            else:
                line.append(f"{tag}{name(midi)}{'' if length == 1 else length}")
        print("   ", " ".join(line))
    for pr in problems:
        print("    PROBLEM", pr)
    return problems, bonuses, end, n, notes


def main(argv):
    show = "--melody" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = Path(args[0] if args else Path(__file__).resolve().parent.parent / "content")
    padding = 0.1
    settings = root / "settings.toml"
    if settings.exists():
        padding = tomllib.loads(settings.read_text())["gameController"]["relativeVerticalPadding"]
    pack = tomllib.loads((root / "pack.toml").read_text())
    bad = 0
    tut = tomllib.loads((root / pack["tutorial"]).read_text())
    probs, *_ = check_level("tutorial", tut, padding, False, show)
    bad += len(probs)
    for sid in pack["songs"]:
        path = root / "songs" / f"{sid}.toml"
        song = tomllib.loads(path.read_text())
        if not path.read_text().lstrip().startswith("# Tune:"):
            print(f"{sid}: PROBLEM the file does not start with its '# Tune:' comment")
            bad += 1
        if song.get("id") != sid:
            print(f"{sid}: PROBLEM id is {song.get('id')!r}")
            bad += 1
        for diff in ("kids", "normal", "maestro"):
            probs, bonuses, end, *_ = check_level(f"{sid} {diff}", song[diff], padding,
                                                  diff == "kids", show)
            bad += len(probs)
            if bonuses == 0 and diff != "kids":
                print("    PROBLEM no bonus")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
