/*
 * Turns the phrases of a melody into a playable level and judges the three difficulties together.
 * MergeNotes thins the phrases in place; BuildNotation takes its lanes from MakeSlots and writes
 * the notation mark by mark, with a running clock of the time those marks take; Join and MakeLevel
 * pack the text with the style's timings. Merging has to come before building, because lanes and
 * notation both follow from the notes that remain. GradeLevels looks only at the finished figures
 * and changes nothing.
 */
#include "levels/ImportDifficulty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "levels/ImportCleaning.h"
#include "levels/LevelChecker.h"
#include "pitch/HearingBand.h"

namespace puffkin::songimport {

namespace {

std::string Clock(double s) {
    char buf[32];
    // Rounding before the split into minutes keeps 59.6 from printing as 0:60; it gives 1:00.
    const int whole = int(std::lround(s));
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

}  // namespace

std::string NoteName(int midi) { return MidiName(std::uint32_t(midi)); }

// The set sorts the pitches and drops duplicates, which gives one lane a pitch, lowest first. No
// notes give no slots; past that check the first phrase itself must hold a note.
std::vector<LevelSO::Slot> MakeSlots(const std::vector<Phrase>& phrases, const LevelGeometry& g) {
    std::set<int> notes;
    for (const auto& phrase : phrases)
        for (const auto& n : phrase) notes.insert(n.pitch);
    std::vector<int> lanes(notes.begin(), notes.end());
    if (lanes.empty()) return {};
    // An end lane's range reaches one semitone further out, so the limits 1 and 126 keep the range
    // of an added lane within MIDI's 0 to 127.
    if (lanes.front() - 2 >= 1) lanes.insert(lanes.begin(), lanes.front() - 2);
    if (lanes.back() + 2 <= 126) lanes.push_back(lanes.back() + 2);
    // The first note's lane near where the fish waits when the level starts: a few more lanes
    // beyond one end, a whole tone apart, where that brings it closer (a young singer needs it).
    const int first = phrases.front().front().pitch;
    // A lane's centre depends on how many lanes there are, so each trial list is measured afresh.
    const auto distance = [&](const std::vector<int>& ls) {
        const int index = int(std::find(ls.begin(), ls.end(), first) - ls.begin());
        return std::abs(LaneCentre(g.laneTop, g.laneBottom, int(ls.size()), index) - g.startY);
    };
    std::vector<int> best = lanes;
    for (int side : {-1, 1}) {
        std::vector<int> trial = lanes;
        for (int extra = 0; extra < kMostExtraLanes; ++extra) {
            const int note = side < 0 ? trial.front() - 2 : trial.back() + 2;
            if (!HearingBand::Contains(note)) break;
            if (side < 0) trial.insert(trial.begin(), note);
            else trial.push_back(note);
            // The trial goes on growing when a lane brings no gain, since the next one may. An
            // equal result never replaces an earlier one, so the plain lanes win ties, then the
            // lower side.
            if (distance(trial) + 1e-4f < distance(best)) best = trial;
        }
    }
    lanes = best;
    std::vector<LevelSO::Slot> slots;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // The free semitones between two lanes are split, an odd one going to the upper lane.
        // Lanes 58, 60, 62, 67, 69 take 57-58, 59-60, 61-64, 65-67 and 68-70, with no gap or
        // overlap.
        const int start = i == 0 ? lanes[i] - 1 : lanes[i - 1] + (lanes[i] - lanes[i - 1] - 1) / 2 + 1;
        const int end = i + 1 == lanes.size() ? lanes[i] + 1 : lanes[i] + (lanes[i + 1] - lanes[i] - 1) / 2;
        slots.push_back({NoteName(lanes[i]), NoteName(start), NoteName(end)});
    }
    return slots;
}

int MergeNotes(std::vector<Phrase>& phrases, double keep, bool repeats, bool leapsFirst) {
    std::size_t total = 0;
    for (const auto& phrase : phrases) total += phrase.size();
    int merged = 0;
    if (repeats) {
        for (auto& phrase : phrases) {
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
    // The share is taken of the count before repeats were merged, so those merges count towards
    // it: of 20 notes with keep 0.5 and 6 repeats merged, 4 more go. The 1e-9 stops a product a
    // hair above a whole number from rounding up to one note more.
    const auto target = std::size_t(std::ceil(keep * double(total) - 1e-9));
    std::size_t count = total - std::size_t(merged);
    if (count <= target) return merged;
    // The shortest notes go, each phrase keeping at least one.
    struct Candidate {
        bool leap;
        double length;
        std::size_t phrase, index;
    };
    std::vector<Candidate> candidates;
    for (std::size_t p = 0; p < phrases.size(); ++p)
        for (std::size_t i = 0; i < phrases[p].size(); ++i) {
            const auto& ph = phrases[p];
            // Length runs to the next note's start, so a short note before a rest counts as a long
            // one; the last note of a phrase has only its own end.
            const double length = (i + 1 < ph.size() ? ph[i + 1].start : ph[i].end) - ph[i].start;
            bool leap = false;
            if (leapsFirst && i > 0 && i + 1 < ph.size()) {
                const int in = ph[i].pitch - ph[i - 1].pitch, out = ph[i + 1].pitch - ph[i].pitch;
                // Both steps must be wide and in opposite directions: in 60, 67, 62 the line goes
                // up 7 and down 5, so 67 is a leap; in 60, 67, 74 it is not.
                leap = std::abs(in) >= kLeapSemitones && std::abs(out) >= kLeapSemitones && (in > 0) != (out > 0);
            }
            candidates.push_back({leap, length, p, i});
        }
    // Leaps sort first, then shorter notes; the stable sort lets the earlier of two equal notes go
    // first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.leap != b.leap ? a.leap : a.length < b.length;
    });
    // Notes are only marked here and taken out in the rebuild below, so the phrase and index
    // stored in each candidate stay valid.
    std::vector<std::vector<bool>> gone(phrases.size());
    std::vector<std::size_t> left(phrases.size());
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        gone[p].assign(phrases[p].size(), false);
        left[p] = phrases[p].size();
    }
    // First every phrase keeps a note; then, if that is not enough, a phrase of one short note
    // joins the phrase before it (its last note is held on through the rest).
    for (std::size_t floor : {std::size_t(1), std::size_t(0)}) {
        for (const auto& c : candidates) {
            if (count <= target) break;
            // Phrase 0 is kept out of the second pass because no phrase before it could take over
            // its time. Its last note therefore survives however small the target is.
            if (gone[c.phrase][c.index] || left[c.phrase] <= floor || (floor == 0 && c.phrase == 0)) continue;
            gone[c.phrase][c.index] = true;
            --left[c.phrase];
            --count;
            ++merged;
        }
    }
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        Phrase kept;
        // When a phrase loses its opening notes, the first kept note starts where they did: with
        // 0-1 gone and 1-2 kept, the note runs 0-2. A negative value means that no start is
        // waiting.
        double pendingStart = -1;
        for (std::size_t i = 0; i < phrases[p].size(); ++i) {
            const Note& n = phrases[p][i];
            if (!gone[p][i]) {
                kept.push_back(n);
                if (pendingStart >= 0) kept.back().start = pendingStart, pendingStart = -1;
            } else if (!kept.empty()) {
                kept.back().end = n.end;
            } else if (pendingStart < 0) {
                pendingStart = n.start;
            }
        }
        if (kept.empty()) {
            // Held on from the phrase before, which always keeps a note.
            for (std::size_t q = p; q-- > 0;)
                if (!phrases[q].empty()) {
                    // This has to happen before the move below, which overwrites the phrase whose
                    // end is read here.
                    phrases[q].back().end = phrases[p].back().end;
                    break;
                }
        }
        phrases[p] = std::move(kept);
    }
    phrases.erase(std::remove_if(phrases.begin(), phrases.end(), [](const Phrase& ph) { return ph.empty(); }),
                  phrases.end());
    return merged;
}

// A mark: its kind character (or none), the note, and a star for every unit beyond the first.
std::string MarkLine(const char* kind, const std::string& note, int length) {
    // A length below 1 prints like 1. Kind "%", note "C4" and length 3 give "%C4**".
    std::string s(kind);
    s += note;
    s.append(std::size_t(std::max(0, length - 1)), '*');
    return s;
}

Built BuildNotation(const std::vector<Phrase>& phrases, const Style& style, const LevelGeometry& g) {
    Built b;
    b.slots = MakeSlots(phrases, g);
    const double nl = style.noteLength, pl = style.pauseLength;
    const double t0 = phrases.front().front().start;
    // Seconds of the music left out: what the level does not play of a note held for minutes.
    double skipped = 0;
    // Level time starts at the first note. The skipped seconds are read by reference, so each cut
    // brings everything after it forward.
    auto at = [&](double fileSeconds) { return (fileSeconds - t0) * style.stretch - skipped; };
    // Level time used by the marks written so far. Rests and lengths are measured from it and not
    // from the previous note, so rounding differences are made up by later marks and do not pile
    // up.
    double clock = 0;
    // A note the level plays shorter than it sounds (cut to what a singer holds, or a movable
    // obstacle) is followed by silence, which is a rest of at most kLongestRest like those of the
    // music: a note of an hour would leave a pause the loader refuses, a line of millions of dashes.
    const auto endSilence = [&](double end) {
        const double longest = kLongestRest * style.stretch;
        // With stretch 1, a note ending at 60 while the clock stands at 13 leaves 47 s; 39 are
        // skipped, and its end now falls at 21.
        if (end - clock > longest) skipped += end - clock - longest;
    };
    int bonusesLeft = style.maxBonuses;
    // Kids hear each new phrase first, but a phrase already played once is not hinted again, and
    // hints come at most every half minute of the tune: a hint passage halts the song for a while.
    std::vector<std::vector<int>> hinted;
    double lastHint = -1e9;
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        const Phrase& phrase = phrases[p];
        std::vector<int> pitches;
        for (const auto& n : phrase) pitches.push_back(n.pitch);
        // Only phrases that were given hints are remembered, so one passed over for the
        // half-minute limit can still be hinted when it returns.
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
                // A hint plays the tune at its own pace, never slower than Kids sing it: a long
                // wait before the first gap loses a young singer.
                const double hintStretch = std::min(style.stretch, 1.5);
                // In the Kids style a note sounding 0.7 s is stretched to 1.05 s, three units of
                // 0.35. The cap there is 1.5 / 0.35 cut to 4 units.
                const int units = std::clamp(int(std::lround(sounding * hintStretch / style.soundLength)), 1,
                                             int(kLongestHint / style.soundLength));
                b.lines.push_back(MarkLine("%", NoteName(phrase[i].pitch), units));
                const double rest = std::min((length - sounding) * hintStretch, kLongestHint);
                if (i + 1 < count && rest >= style.soundPauseLength * 0.75)
                    b.lines.push_back(MarkLine("%-", "", int(std::lround(rest / style.soundPauseLength))));
            }
            // After a hint passage the sung notes start afresh.
            clock = at(phrase.front().start);
        }
        // The time shown is the music file's own, before stretching and skipping, so that the
        // phrase can be found in the source.
        b.lines.push_back("; phrase " + std::to_string(p + 1) + " (" + Clock(phrase.front().start) + ")");

        // The bonus sits before the phrase's longest note, the movable obstacle on its second longest.
        std::size_t longest = phrase.size(), second = phrase.size();
        auto dur = [&](std::size_t i) { return phrase[i].end - phrase[i].start; };
        // The phrase's size stands for "none yet". Strict comparisons keep the first of equals:
        // durations 1, 2, 2 make index 1 the longest and index 2 the second.
        for (std::size_t i = 0; i < phrase.size(); ++i) {
            if (longest == phrase.size() || dur(i) > dur(longest)) {
                second = longest;
                longest = i;
            } else if (second == phrase.size() || dur(i) > dur(second)) {
                second = i;
            }
        }
        // The remainder test picks the last phrase of each group: with a bonus every 3 phrases
        // these are phrases 3, 6 and 9, until the bonuses run out.
        const bool bonusHere = bonusesLeft > 0 && int(p) % style.bonusEveryPhrases == style.bonusEveryPhrases - 1;
        // The movable obstacle never falls on the first or last note of a phrase.
        const bool movableHere = style.movables && phrase.size() >= 4 && second > 0 && second + 1 < phrase.size();

        for (std::size_t i = 0; i < phrase.size(); ++i) {
            const Note& n = phrase[i];
            const double start = at(n.start);
            const double rest = start - clock;
            // A gap under half a pause is not written. The clock then stays behind the note's
            // start, and the note, measured from the clock to its end, fills the gap.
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
            // A note that overlaps the next one ends where that one starts.
            const double end = at(i + 1 < phrase.size() ? std::min(n.end, phrase[i + 1].start) : n.end);
            if (movableHere && i == second) {
                b.lines.push_back(MarkLine("|", note));
                // A movable obstacle takes a fixed time however long its note sounds; what is left
                // turns into the rest before the next note.
                clock += nl + style.afterMovable;
                endSilence(end);
                ++b.movables;
                ++b.obstacles;
                continue;
            }
            // The pause that follows every note comes off before rounding. With Normal, clock 0
            // and end 3.0, (3.0 - 1.4) / 0.2 gives 8 units, and the clock reaches 3.0. A note too
            // short for this still gets one unit, which puts the clock ahead until later rests or
            // notes absorb it.
            int units = std::max(1, int(std::lround((end - clock - pl) / nl)));
            if (units * nl > kLongestHeld) {
                units = int(kLongestHeld / nl);
                ++b.shortened;
            }
            b.lines.push_back(MarkLine("", note, units));
            clock += nl * units + pl;
            endSilence(end);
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

// The notation was timed with one style's note and pause lengths, so pass the same style here as
// to BuildNotation, or the level drifts from the music.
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

// Added time is weighed against the rest of the level, not the whole: 19 s of 100 is under a
// quarter of 81 and passes, 20 s is not under a quarter of 80. With no time at all the answer is
// false, which is why GradeLevels asks only when something was added.
bool FewAddedPauses(const ImportedLevel& level) {
    return level.secondsAdded < kMostAddedShare * (level.playingTime - level.secondsAdded);
}

// The array must be in the order Kids, Normal, Maestro. No check stops the others, so the text can
// name several failures at once.
std::string GradeLevels(const std::array<ImportedLevel, 3>& levels, double musicSeconds) {
    const auto& k = levels[0];
    const auto& n = levels[1];
    const auto& m = levels[2];
    std::vector<std::string> fails;
    const auto fig = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", v);
        return std::string(buf);
    };
    if (k.obstacles < kKidsLeastObstacles)
        fails.push_back("Kids has " + std::to_string(k.obstacles) + " obstacles, fewer than " +
                        std::to_string(kKidsLeastObstacles));
    if (!(k.obstacles < n.obstacles && n.obstacles < m.obstacles))
        fails.push_back("obstacles Kids " + std::to_string(k.obstacles) + ", Normal " + std::to_string(n.obstacles) +
                        ", Maestro " + std::to_string(m.obstacles) + " do not rise");
    if (!(k.laneChangesPerMinute < n.laneChangesPerMinute && n.laneChangesPerMinute < m.laneChangesPerMinute))
        fails.push_back("lane changes a minute Kids " + fig(k.laneChangesPerMinute) + ", Normal " +
                        fig(n.laneChangesPerMinute) + ", Maestro " + fig(m.laneChangesPerMinute) + " do not rise");
    if (k.laneChangesPerMinute > kKidsMostLaneChangesPerMinute)
        fails.push_back("Kids has " + fig(k.laneChangesPerMinute) + " lane changes a minute, more than " +
                        fig(kKidsMostLaneChangesPerMinute));
    // The ratio is 3.5 / 4.5, about 0.78: beside a Normal of 90 s, Maestro may be as short as 70
    // s.
    const double speedRatio = double(kStyles[1].speed) / double(kStyles[2].speed);
    if (m.playingTime < n.playingTime * speedRatio - 1e-6)
        fails.push_back("Maestro plays " + fig(m.playingTime) + " s, shorter than Normal's " + fig(n.playingTime) +
                        " s beyond its speed");
    for (const auto& l : levels)
        if (l.secondsAdded > 0 && !FewAddedPauses(l))
            fails.push_back(l.difficulty + " needs " + fig(l.secondsAdded) + " s of added pauses in " +
                            fig(l.playingTime) + " s, more than a quarter of its music");
    (void)musicSeconds;
    std::string out;
    for (const auto& f : fails) out += (out.empty() ? "" : "; ") + f;
    return out;
}

}  // namespace puffkin::songimport
