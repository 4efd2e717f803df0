#include "levels/SongImporter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "levels/ContentLoader.h"
#include "levels/LevelSO.h"
#include "levels/PassageRule.h"
#include "pitch/HearingBand.h"

namespace puffkin {

namespace {

// Notes that start this close together are one chord.
constexpr double kChordWindow = 0.03;
// A note followed by the next one this soon is an ornament (a grace note, a trill): it is merged
// into the note it leads to, since no voice or tracker follows it.
constexpr double kOrnament = 0.1;
// A melody must fit two octaves, the widest span a voice sings comfortably; a few notes outside
// are moved by an octave, more than this share is refused.
constexpr int kSingableSpan = 24;
constexpr double kOutsideShare = 0.1;
constexpr int kMinNotes = 4;
constexpr std::size_t kMaxMelodyNotes = 3000;
// A rest at least this long ends a phrase.
constexpr double kPhraseRest = 0.3;
// No one holds a note longer in one breath; a longer one is cut and the rest of it is silence.
constexpr double kLongestHeld = 12.0;

struct Note {
    double start = 0, end = 0;  // seconds
    int pitch = 0;
};

std::vector<Note> MelodyOf(const MidiFile& file, int track, int channel, int* chordOnsets) {
    std::vector<Note> out;
    int chords = 0;
    const auto& notes = file.tracks[std::size_t(track)].notes;
    std::size_t i = 0;
    std::vector<const MidiNote*> part;
    for (const auto& n : notes)
        if (n.channel == channel) part.push_back(&n);
    while (i < part.size()) {
        const double start = file.Seconds(part[i]->startTick);
        const MidiNote* top = part[i];
        std::size_t j = i + 1;
        for (; j < part.size() && file.Seconds(part[j]->startTick) - start < kChordWindow; ++j)
            if (part[j]->pitch > top->pitch) top = part[j];
        if (j - i > 1) ++chords;
        out.push_back({start, std::max(start, file.Seconds(top->endTick)), top->pitch});
        i = j;
    }
    // One line: a note ends where the next begins.
    for (std::size_t k = 0; k + 1 < out.size(); ++k) out[k].end = std::min(out[k].end, out[k + 1].start);
    if (chordOnsets) *chordOnsets = chords;
    return out;
}

// The lowest pitch of the two-octave window holding the most notes.
int BestWindow(const std::vector<Note>& notes, int* inside) {
    int best = 0, bestCount = -1;
    std::array<int, 128> count{};
    for (const auto& n : notes) ++count[std::size_t(n.pitch)];
    for (int lo = 0; lo < 128; ++lo) {
        int c = 0;
        for (int p = lo; p <= std::min(127, lo + kSingableSpan); ++p) c += count[std::size_t(p)];
        if (c > bestCount) {
            bestCount = c;
            best = lo;
        }
    }
    if (inside) *inside = std::max(0, bestCount);
    return best;
}

std::string Slug(const std::string& stem, bool& lossy) {
    std::string out;
    lossy = false;
    for (unsigned char c : stem) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            out.push_back(char(c));
        } else if (c == '-') {
            if (!out.empty() && out.back() == '-') lossy = true;
            out.push_back('-');
        } else {
            // Upper case, blanks and the rest are written as lower case and "-", which two file
            // names may share: the hash keeps them apart.
            lossy = true;
            if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
            else if (!out.empty() && out.back() != '-') out.push_back('-');
        }
    }
    if (!out.empty() && out.front() == '-') lossy = true;
    while (!out.empty() && out.front() == '-') out.erase(out.begin());
    if (!out.empty() && out.back() == '-') lossy = true;
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.size() > 40) {
        out.resize(40);
        lossy = true;
        while (!out.empty() && out.back() == '-') out.pop_back();
    }
    return out;
}

std::string Hex4(const std::string& s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", unsigned(h & 0xffff));
    return buf;
}

std::string Stem(const std::string& fileName) {
    std::string base = fileName;
    const auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    return base;
}

std::string Seconds(double s) {
    char buf[32];
    const int whole = int(std::lround(s));
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

std::string Fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string TomlString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

std::string NoteName(int midi) { return MidiName(std::uint32_t(midi)); }

using Phrase = std::vector<Note>;

enum class Hints { EveryPhrase, FirstPhrase, Opening };

// How a difficulty plays: the level's settings and what the importer does with the melody.
struct Style {
    const char* name;
    const char* table;
    float speed, noteLength, pauseLength, soundLength, soundPauseLength, afterMovable;
    double stretch;           // seconds of the level per second of the file
    double mergeShorterThan;  // seconds of the file; 0 keeps every note
    bool mergeRepeats;        // the same note again becomes one longer note
    Hints hints;
    int bonusEveryPhrases;  // a bonus in every n-th phrase
    int maxBonuses;
    bool movables;
};

// The pauses are those of the built-in songs: long enough for a reaction, the tracker's settling
// and a short swim at each difficulty's pace.
constexpr Style kStyles[3] = {
    {"Kids", "kids", 2.5f, 0.3f, 1.5f, 0.35f, 0.5f, 1.5f, 1.5, 0.35, true, Hints::EveryPhrase, 3, 3, false},
    {"Normal", "normal", 3.5f, 0.2f, 1.4f, 0.3f, 0.5f, 1.4f, 1.0, 0.0, false, Hints::FirstPhrase, 2, 4, false},
    {"Maestro", "maestro", 4.5f, 0.16f, 1.05f, 0.25f, 0.5f, 1.05f, 0.85, 0.0, false, Hints::Opening, 1, 8, true},
};

// The lanes: one for each note of the melody and one more a whole tone beyond each end, so that
// the swims between the melody's own notes stay short. Each lane takes the sung notes nearest to
// it and no two lanes share one, so the fish moves on as soon as the next note is heard.
std::vector<LevelSO::Slot> MakeSlots(const std::vector<Phrase>& phrases) {
    std::set<int> notes;
    for (const auto& phrase : phrases)
        for (const auto& n : phrase) notes.insert(n.pitch);
    std::vector<int> lanes(notes.begin(), notes.end());
    if (lanes.empty()) return {};
    if (lanes.front() - 2 >= 1) lanes.insert(lanes.begin(), lanes.front() - 2);
    if (lanes.back() + 2 <= 126) lanes.push_back(lanes.back() + 2);
    std::vector<LevelSO::Slot> slots;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const int start = i == 0 ? lanes[i] - 1 : lanes[i - 1] + (lanes[i] - lanes[i - 1] - 1) / 2 + 1;
        const int end = i + 1 == lanes.size() ? lanes[i] + 1 : lanes[i] + (lanes[i + 1] - lanes[i] - 1) / 2;
        slots.push_back({NoteName(lanes[i]), NoteName(start), NoteName(end)});
    }
    return slots;
}

// Phrases end at rests, and after a note held at least twice as long as the melody's usual note
// once the phrase has a few notes: where a singer breathes.
std::vector<Phrase> SplitPhrases(const std::vector<Note>& notes) {
    std::vector<double> lengths;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) lengths.push_back(notes[i + 1].start - notes[i].start);
    double usual = 0;
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + std::ptrdiff_t(lengths.size() / 2), lengths.end());
        usual = lengths[lengths.size() / 2];
    }
    std::vector<Phrase> phrases;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool rest = i > 0 && notes[i].start - notes[i - 1].end >= kPhraseRest;
        const bool held =
            i > 0 && phrases.back().size() >= 4 && usual > 0 && notes[i].start - notes[i - 1].start >= 2 * usual;
        if (i == 0 || rest || held) phrases.emplace_back();
        phrases.back().push_back(notes[i]);
    }
    return phrases;
}

// Kids: short notes join the note before them (the first of a phrase joins the next one), and a
// note sung again right away is held instead.
int MergeForStyle(std::vector<Phrase>& phrases, const Style& style) {
    int merged = 0;
    for (auto& phrase : phrases) {
        if (style.mergeShorterThan > 0) {
            for (std::size_t i = 0; i < phrase.size() && phrase.size() > 1;) {
                const double length = (i + 1 < phrase.size() ? phrase[i + 1].start : phrase[i].end) - phrase[i].start;
                if (length >= style.mergeShorterThan) {
                    ++i;
                    continue;
                }
                if (i > 0) {
                    phrase[i - 1].end = phrase[i].end;
                } else {
                    phrase[1].start = phrase[0].start;
                }
                phrase.erase(phrase.begin() + std::ptrdiff_t(i));
                ++merged;
            }
        }
        if (style.mergeRepeats) {
            for (std::size_t i = 1; i < phrase.size();) {
                if (phrase[i].pitch == phrase[i - 1].pitch) {
                    phrase[i - 1].end = phrase[i].end;
                    phrase.erase(phrase.begin() + std::ptrdiff_t(i));
                    ++merged;
                } else {
                    ++i;
                }
            }
        }
    }
    return merged;
}

// A mark: its kind character (or none), the note, and a star for every unit beyond the first.
std::string MarkLine(const char* kind, const std::string& note, int length = 1) {
    std::string s(kind);
    s += note;
    s.append(std::size_t(std::max(0, length - 1)), '*');
    return s;
}

struct Built {
    std::vector<LevelSO::Slot> slots;
    std::vector<std::string> lines;  // notation lines; index = line in the text
    std::vector<int> noteLine;       // not used by the checker; kept for bonus placement
    int bonuses = 0, movables = 0, obstacles = 0;
    int shortened = 0;  // notes cut to the longest a singer holds
};

Built BuildNotation(const std::vector<Phrase>& phrases, const Style& style) {
    Built b;
    b.slots = MakeSlots(phrases);
    const double nl = style.noteLength, pl = style.pauseLength;
    const double t0 = phrases.front().front().start;
    auto at = [&](double fileSeconds) { return (fileSeconds - t0) * style.stretch; };
    double clock = 0;
    int bonusesLeft = style.maxBonuses;
    // Kids hear each new phrase first, but a phrase already played once is not hinted again, and
    // hints come at most every half minute of the tune: a hint passage halts the song for a while.
    std::vector<std::vector<int>> hinted;
    double lastHint = -1e9;
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        const Phrase& phrase = phrases[p];
        std::vector<int> pitches;
        for (const auto& n : phrase) pitches.push_back(n.pitch);
        const bool fresh = std::find(hinted.begin(), hinted.end(), pitches) == hinted.end();
        const bool hints =
            p == 0 || (style.hints == Hints::EveryPhrase && fresh && phrase.front().start - lastHint >= 30.0);
        if (hints) {
            hinted.push_back(pitches);
            lastHint = phrase.front().start;
        }
        if (hints) {
            b.lines.push_back(std::string("; hints") + (p == 0 ? "" : " of phrase " + std::to_string(p + 1)));
            const std::size_t count = style.hints == Hints::Opening ? std::min<std::size_t>(3, phrase.size())
                                                                    : std::min<std::size_t>(12, phrase.size());
            for (std::size_t i = 0; i < count; ++i) {
                const double length = (i + 1 < phrase.size() ? phrase[i + 1].start : phrase[i].end) - phrase[i].start;
                const double sounding = phrase[i].end - phrase[i].start;
                const int units = std::clamp(int(std::lround(sounding * style.stretch / style.soundLength)), 1,
                                             int(kLongestHeld / style.soundLength));
                b.lines.push_back(MarkLine("%", NoteName(phrase[i].pitch), units));
                const double rest = (length - sounding) * style.stretch;
                if (i + 1 < count && rest >= style.soundPauseLength * 0.75)
                    b.lines.push_back(MarkLine("%-", "", int(std::lround(rest / style.soundPauseLength))));
            }
            // After a hint passage the sung notes start afresh.
            clock = at(phrase.front().start);
        }
        b.lines.push_back("; phrase " + std::to_string(p + 1) + " (" + Seconds(phrase.front().start) + ")");

        // The bonus sits before the phrase's longest note, the movable obstacle on its second longest.
        std::size_t longest = phrase.size(), second = phrase.size();
        auto dur = [&](std::size_t i) { return phrase[i].end - phrase[i].start; };
        for (std::size_t i = 0; i < phrase.size(); ++i) {
            if (longest == phrase.size() || dur(i) > dur(longest)) {
                second = longest;
                longest = i;
            } else if (second == phrase.size() || dur(i) > dur(second)) {
                second = i;
            }
        }
        const bool bonusHere = bonusesLeft > 0 && int(p) % style.bonusEveryPhrases == style.bonusEveryPhrases - 1;
        const bool movableHere = style.movables && phrase.size() >= 4 && second > 0 && second + 1 < phrase.size();

        for (std::size_t i = 0; i < phrase.size(); ++i) {
            const Note& n = phrase[i];
            const double start = at(n.start);
            const double rest = start - clock;
            if (rest >= 0.5 * pl) {
                const int dashes = std::max(1, int(std::lround(rest / pl)));
                b.lines.push_back(std::string(std::size_t(dashes), '-'));
                clock += dashes * pl;
            }
            const std::string note = NoteName(n.pitch);
            if (bonusHere && i == longest) {
                b.lines.push_back(MarkLine("+", note));
                clock += pl;
                ++b.bonuses;
                --bonusesLeft;
            }
            const double end = at(i + 1 < phrase.size() ? std::min(n.end, phrase[i + 1].start) : n.end);
            if (movableHere && i == second) {
                b.lines.push_back(MarkLine("|", note));
                clock += nl + style.afterMovable;
                ++b.movables;
                ++b.obstacles;
                continue;
            }
            int units = std::max(1, int(std::lround((end - clock - pl) / nl)));
            if (units * nl > kLongestHeld) {
                units = int(kLongestHeld / nl);
                ++b.shortened;
            }
            b.lines.push_back(MarkLine("", note, units));
            clock += nl * units + pl;
            ++b.obstacles;
        }
    }
    b.lines.push_back("-");
    return b;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

LevelSO MakeLevel(const Style& style, const std::vector<LevelSO::Slot>& slots, const std::string& notation) {
    LevelSO level;
    level._slots = slots;
    level._speed = style.speed;
    level._noteLength = style.noteLength;
    level._pauseLength = style.pauseLength;
    level._soundLength = style.soundLength;
    level._soundPauseLength = style.soundPauseLength;
    level._afterMovablePauseLength = style.afterMovable;
    level._notation = notation;
    return level;
}

LevelReport Check(const Built& built, const Style& style, const LevelGeometry& g, LevelContainerSO::Difficulty d) {
    LevelSO level = MakeLevel(style, built.slots, Join(built.lines));
    LevelSource source;
    source.notationLine = 1;  // so that a passage's line numbers are the lines of `built`
    return CheckLevel(level, source, g, d);
}

// A passage the rule refuses, by the line of the gap it leads to (1-based).
struct Problem {
    int toLine = 0;
    int fromLane = -1, toLane = 0;
    double missing = 0;
    bool afterRest = false;
};

// The passage rule on the level as it stands: the checker's rule without its report, since the
// importer asks it again after every change.
bool Broken(const Built& built, const Style& style, const LevelGeometry& g, LevelContainerSO::Difficulty d,
            std::vector<Problem>& problems) {
    LevelSO level = MakeLevel(style, built.slots, Join(built.lines));
    level.InitForGame();
    // The importer writes no line the compiler drops: every line but comments is a mark.
    std::vector<int> markLine;
    for (std::size_t i = 0; i < built.lines.size(); ++i)
        if (!LevelSO::CleanLine(built.lines[i]).empty()) markLine.push_back(int(i) + 1);
    if (markLine.size() != level.notation().size()) return false;
    problems.clear();
    for (const Passage& p : BrokenPassages(level, g, d))
        problems.push_back({markLine[p.toMark], p.fromLane, p.toLane, p.needed - p.available, p.afterRest});
    return true;
}

bool IsPauseLine(const std::string& line) {
    const auto s = LevelSO::CleanLine(line);
    return !s.empty() && s.front() == '-';
}

// The passage rule decides, as an author retiming a level by hand would: a lane change that comes
// too soon gets a longer pause before its gap; a phrase after a rest that starts out of the fish's
// reach is sung on through a shorter rest, or else gets a lead-in note on a lane the fish reaches.
bool MakeSingable(Built& built, const Style& style, LevelContainerSO::Difficulty difficulty, const LevelGeometry& g,
                  std::chrono::steady_clock::time_point deadline, ImportedLevel& out, LevelReport& report,
                  std::string& error) {
    auto& lines = built.lines;
    // Passages sung through a shortened rest, known by the number of lines from their gap to the
    // end, which stays the same while lines before it change.
    std::set<std::size_t> shortened;
    std::vector<Problem> problems;
    const std::size_t limit = 4 * lines.size() + 200;
    for (std::size_t round = 0;; ++round) {
        if (!Broken(built, style, g, difficulty, problems)) {
            error = std::string("internal error: the ") + style.name + " level has a line the compiler drops";
            return false;
        }
        if (problems.empty()) {
            report = Check(built, style, g, difficulty);
            return true;
        }
        if (round >= limit) break;
        if (std::chrono::steady_clock::now() > deadline) {
            error =
                "the melody takes too long to make singable (it is very long or very quick); import a shorter "
                "file or another part";
            return false;
        }

        std::vector<Problem> legato, afterRest;
        for (const auto& p : problems) {
            const std::size_t ident = lines.size() - std::size_t(p.toLine - 1);
            (p.afterRest || shortened.count(ident) ? afterRest : legato).push_back(p);
        }
        const auto later = [](const Problem& a, const Problem& b) { return a.toLine > b.toLine; };
        if (!legato.empty()) {
            // Each pause adds time before its own gap only, so all of them go in at once.
            std::sort(legato.begin(), legato.end(), later);
            for (const auto& p : legato) {
                const int dashes = std::max(1, int(std::ceil(p.missing / style.pauseLength - 1e-9)));
                lines.insert(lines.begin() + (p.toLine - 1), std::string(std::size_t(dashes), '-'));
                ++out.pausesLengthened;
                out.secondsAdded += dashes * style.pauseLength;
            }
            continue;
        }

        // Phrases after a rest: every rest that can be sung through is shortened at once.
        std::sort(afterRest.begin(), afterRest.end(), later);
        bool changed = false;
        for (const auto& p : afterRest) {
            const std::size_t at = std::size_t(p.toLine - 1);
            const std::size_t ident = lines.size() - at;
            std::size_t before = at;
            while (before > 0 && LevelSO::CleanLine(lines[before - 1]).empty()) --before;
            if (!p.afterRest || p.fromLane < 0 || before == 0 || !IsPauseLine(lines[before - 1]) ||
                shortened.count(ident))
                continue;
            std::string& rest = lines[before - 1];
            rest.erase(rest.find('-'), 1);
            if (!IsPauseLine(rest)) lines.erase(lines.begin() + std::ptrdiff_t(before - 1));
            shortened.insert(ident);
            ++out.restsShortened;
            changed = true;
        }
        if (changed) continue;

        // Else a lead-in before the first of them: the lane nearest the phrase's first note from
        // which the fish reaches it, with a pause between them if that helps.
        const Problem p = afterRest.back();
        const std::size_t at = std::size_t(p.toLine - 1);
        shortened.erase(lines.size() - at);
        const int lanes = int(built.slots.size());
        std::vector<int> candidates;
        for (int i = 0; i < lanes; ++i) {
            if (i == p.toLane) continue;
            if (p.fromLane >= 0 && i != p.fromLane && (i - p.fromLane) * (i - p.toLane) > 0) continue;  // not between
            candidates.push_back(i);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](int a, int b) { return std::abs(a - p.toLane) < std::abs(b - p.toLane); });
        // Failing that, the nearest lead-in the fish reaches, and the rest of the way in a later
        // round (a leap across many lanes takes steps).
        bool placed = false;
        std::vector<Problem> after;
        std::optional<Built> step;
        for (int dashes = 0; dashes <= 2 && !placed; ++dashes) {
            for (int lane : candidates) {
                Built trial = built;
                auto where = trial.lines.begin() + std::ptrdiff_t(at);
                if (dashes > 0) where = trial.lines.insert(where, std::string(std::size_t(dashes), '-'));
                trial.lines.insert(where, MarkLine("", built.slots[std::size_t(lane)].note) + "    ; lead-in");
                const int leadLine = int(at) + 1, toLine = int(at) + 2 + dashes;
                if (!Broken(trial, style, g, difficulty, after)) continue;
                const auto hits = [&](int line) {
                    return std::any_of(after.begin(), after.end(), [&](const Problem& q) { return q.toLine == line; });
                };
                if (hits(leadLine)) continue;
                if (hits(toLine)) {
                    if (!step && dashes == 0) step = std::move(trial);
                    continue;
                }
                built = std::move(trial);
                out.pausesLengthened += dashes > 0;
                out.secondsAdded += dashes * style.pauseLength;
                placed = true;
                break;
            }
        }
        if (!placed && step) {
            built = std::move(*step);
            placed = true;
        }
        if (!placed) break;
        ++built.obstacles;
        ++out.leadIns;
    }
    error = std::string("the ") + style.name + " level could not be made singable (" + std::to_string(problems.size()) +
            " passages are still too quick); try another part with --track";
    return false;
}

}  // namespace

std::vector<MidiPart> ListParts(const MidiFile& file) {
    std::vector<MidiPart> parts;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        std::array<int, 16> counts{};
        for (const auto& n : file.tracks[t].notes) ++counts[n.channel];
        for (int ch = 0; ch < 16; ++ch) {
            if (!counts[std::size_t(ch)]) continue;
            MidiPart p;
            p.number = int(parts.size()) + 1;
            p.track = int(t) + 1;
            p.channel = ch + 1;
            p.name = file.tracks[t].name;
            p.notes = counts[std::size_t(ch)];
            p.drums = ch == 9;
            const auto melody = MelodyOf(file, int(t), ch, &p.chordOnsets);
            p.melodyNotes = int(melody.size());
            for (const auto& n : melody) {
                p.lowest = std::min(p.lowest, n.pitch);
                p.highest = std::max(p.highest, n.pitch);
            }
            BestWindow(melody, &p.singableNotes);
            parts.push_back(std::move(p));
        }
    }
    return parts;
}

std::string ImportedSongId(const std::string& fileName) {
    const std::string stem = Stem(fileName);
    bool lossy = false;
    std::string slug = Slug(stem, lossy);
    if (slug.empty()) {
        slug = "song";
        lossy = true;
    }
    return "my-" + slug + (lossy ? "-" + Hex4(stem) : "");
}

ImportResult ImportSong(const MidiFile& file, const ImportOptions& options, const LevelGeometry& geometry) {
    ImportResult result;
    const auto parts = ListParts(file);
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    if (parts.empty()) return fail("the file holds no notes");

    const MidiPart* chosen = nullptr;
    if (options.part > 0) {
        if (options.part > int(parts.size()))
            return fail("there is no part " + std::to_string(options.part) + "; the file has parts 1 to " +
                        std::to_string(parts.size()) + " (see --list)");
        chosen = &parts[std::size_t(options.part - 1)];
        if (chosen->drums)
            return fail("part " + std::to_string(options.part) +
                        " is the drum channel (10); drums have no melody to sing");
    } else {
        bool anyPitched = false;
        for (const auto& p : parts) {
            if (p.drums) continue;
            anyPitched = true;
            if (p.chordsOnly()) continue;
            if (!chosen || p.singableNotes > chosen->singableNotes ||
                (p.singableNotes == chosen->singableNotes && p.melodyNotes > chosen->melodyNotes))
                chosen = &p;
        }
        if (!anyPitched) return fail("the file holds only drums (channel 10); there is no melody to sing");
        if (!chosen)
            return fail(
                "the file holds only chords, no melody line; pick a part to sing its top notes "
                "(puffkin-import FILE --list, then --track N)");
    }
    result.part = *chosen;

    int chordOnsets = 0;
    std::vector<Note> melody = MelodyOf(file, chosen->track - 1, chosen->channel - 1, &chordOnsets);
    if (chordOnsets > 0)
        result.changes.push_back("chords at " + std::to_string(chordOnsets) + " places reduced to their top note");
    if (melody.size() > kMaxMelodyNotes)
        return fail("the melody has " + std::to_string(melody.size()) + " notes; at most " +
                    std::to_string(kMaxMelodyNotes) + " fit one song (split the file)");

    // Ornaments go: too quick to sing or to hear.
    std::size_t ornaments = 0;
    for (std::size_t i = 0; i + 1 < melody.size();) {
        if (melody[i + 1].start - melody[i].start < kOrnament) {
            melody[i + 1].start = melody[i].start;
            melody.erase(melody.begin() + std::ptrdiff_t(i));
            ++ornaments;
        } else {
            ++i;
        }
    }
    if (ornaments)
        result.changes.push_back(std::to_string(ornaments) + " ornament notes shorter than " + Fixed(kOrnament, 1) +
                                 " s merged into the note they lead to");
    if (int(melody.size()) < kMinNotes)
        return fail("the melody has only " + std::to_string(melody.size()) + " notes; a song needs at least " +
                    std::to_string(kMinNotes));

    int inside = 0;
    const int low = BestWindow(melody, &inside);
    const int outside = int(melody.size()) - inside;
    if (outside > kOutsideShare * double(melody.size())) {
        int lo = 127, hi = 0;
        for (const auto& n : melody) lo = std::min(lo, n.pitch), hi = std::max(hi, n.pitch);
        return fail("the melody spans " + NoteName(lo) + " to " + NoteName(hi) + " (" + std::to_string(hi - lo) +
                    " semitones) and " + std::to_string(outside) +
                    " of its notes lie outside any two octaves: no voice sings that; pick another part with --track");
    }
    if (outside > 0) {
        for (auto& n : melody) {
            while (n.pitch < low) n.pitch += 12;
            while (n.pitch > low + kSingableSpan) n.pitch -= 12;
        }
        result.changes.push_back(std::to_string(outside) +
                                 " notes moved by an octave to keep the melody within two octaves");
    }
    // The key stays; whole octaves bring the melody to where the tracker hears every note, so
    // that it can be sung before any calibration.
    {
        int lo = 127, hi = 0;
        for (const auto& n : melody) lo = std::min(lo, n.pitch), hi = std::max(hi, n.pitch);
        int shift = 0;
        while (hi + shift > HearingBand::kHighestMidi && lo + shift - 12 >= HearingBand::kLowestMidi) shift -= 12;
        while (lo + shift < HearingBand::kLowestMidi && hi + shift + 12 <= HearingBand::kHighestMidi) shift += 12;
        if (shift != 0) {
            for (auto& n : melody) n.pitch += shift;
            result.changes.push_back(std::string("the melody moved ") + (shift > 0 ? "up " : "down ") +
                                     std::to_string(std::abs(shift) / 12) + " octave" +
                                     (std::abs(shift) > 12 ? "s" : "") + " (to " + NoteName(lo + shift) + ".." +
                                     NoteName(hi + shift) + "), where the pitch tracker hears every note");
        }
    }
    result.melodySeconds = melody.back().end - melody.front().start;

    // The name: --name, else the title the file gives (the first track's name in a file of
    // several tracks), else the melody's track name, else the file name.
    std::string name = options.name;
    if (name.empty() && file.tracks.size() > 1) name = file.tracks.front().name;
    if (name.empty()) name = chosen->name;
    if (name.empty()) name = Stem(options.fileName);
    if (name.size() > 60) {
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;  // not inside a UTF-8 letter
        name = name.substr(0, cut);
    }
    if (name.empty()) name = "Imported song";
    result.songName = name;
    result.songId = ImportedSongId(options.fileName.empty() ? name : options.fileName);

    std::ostringstream toml;
    toml << "# Imported from the MIDI file " << TomlString(Stem(options.fileName)) << ": part " << chosen->number
         << " (track " << chosen->track << ", channel " << chosen->channel << ")\n";
    toml << "id = " << TomlString(result.songId) << "\n";
    toml << "name = " << TomlString(result.songName) << "\n";

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.maxSeconds));
    const auto phrasesAsWritten = SplitPhrases(melody);
    for (int d = 0; d < 3; ++d) {
        const Style& style = kStyles[d];
        ImportedLevel& out = result.levels[std::size_t(d)];
        out.difficulty = style.name;
        auto phrases = phrasesAsWritten;
        out.notesMerged = MergeForStyle(phrases, style);
        Built built = BuildNotation(phrases, style);

        LevelReport report;
        std::string error;
        if (!MakeSingable(built, style, LevelContainerSO::Difficulty(d), geometry, deadline, out, report, error))
            return fail(error);
        out.obstacles = built.obstacles;
        out.bonuses = built.bonuses;
        out.movables = built.movables;
        out.lanes = int(report.lanes.size());
        out.playingTime = report.playingTime;
        if (built.shortened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(built.shortened) +
                                     " notes cut to " + Fixed(kLongestHeld, 0) + " s, the longest a singer holds");
        if (out.notesMerged)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.notesMerged) +
                                     " short or repeated notes merged into longer ones");
        if (out.pausesLengthened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.pausesLengthened) +
                                     " pauses lengthened (" + Fixed(out.secondsAdded, 1) +
                                     " s in all) where the melody moves too quickly to swim between the gaps");
        if (out.restsShortened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.restsShortened) +
                                     " rests shortened, so that the phrase after them is sung on from the note before");
        if (out.leadIns)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.leadIns) +
                                     " lead-in notes added where a phrase after a rest starts out of reach");

        toml << "\n[" << style.table << "]\n";
        toml << "speed = " << Fixed(style.speed, 2) << "\n";
        toml << "noteLength = " << Fixed(style.noteLength, 2) << "\n";
        toml << "pauseLength = " << Fixed(style.pauseLength, 2) << "\n";
        toml << "soundLength = " << Fixed(style.soundLength, 2) << "\n";
        toml << "soundPauseLength = " << Fixed(style.soundPauseLength, 2) << "\n";
        toml << "afterMovablePauseLength = " << Fixed(style.afterMovable, 2) << "\n";
        toml << "slots = [\n";
        for (const auto& slot : built.slots)
            toml << "    { note = \"" << slot.note << "\", start = \"" << slot.start << "\", end = \"" << slot.end
                 << "\" },\n";
        toml << "]\n";
        toml << "notation = '''\n" << Join(built.lines) << "'''\n";
    }
    result.toml = toml.str();

    // The file must read back as the song just made.
    ContentLoader loader(false);
    auto loaded = loader.LoadSongText(result.toml, result.songId + ".toml");
    if (!loaded)
        return fail("internal error: the song file does not read back (" +
                    (loader.errors().empty() ? std::string("no reason given") : loader.errors().back()) + ")");
    result.ok = true;
    return result;
}

ImportResult ImportSongBytes(const std::vector<std::uint8_t>& bytes, const ImportOptions& options,
                             const LevelGeometry& geometry) {
    MidiFile file;
    std::string error;
    if (!MidiFile::Read(bytes, file, error)) {
        ImportResult r;
        r.error = error;
        return r;
    }
    return ImportSong(file, options, geometry);
}

}  // namespace puffkin
