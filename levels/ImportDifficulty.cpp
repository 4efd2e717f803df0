#include "levels/ImportDifficulty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "levels/LevelChecker.h"

namespace puffkin::songimport {

namespace {

std::string Clock(double s) {
    char buf[32];
    const int whole = int(std::lround(s));
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

}  // namespace

std::string NoteName(int midi) { return MidiName(std::uint32_t(midi)); }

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
std::string MarkLine(const char* kind, const std::string& note, int length) {
    std::string s(kind);
    s += note;
    s.append(std::size_t(std::max(0, length - 1)), '*');
    return s;
}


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
        b.lines.push_back("; phrase " + std::to_string(p + 1) + " (" + Clock(phrase.front().start) + ")");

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

}  // namespace puffkin::songimport
