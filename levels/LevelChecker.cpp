#include "levels/LevelChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace puffkin {

namespace {

using MarkType = LevelSO::MarkType;

bool IsItem(MarkType t) {
    return t == MarkType::Obstacle || t == MarkType::MovableObstacle || t == MarkType::Bonus;
}

const char* KindName(MarkType t) {
    switch (t) {
        case MarkType::Obstacle: return "obstacle";
        case MarkType::MovableObstacle: return "movable obstacle";
        case MarkType::Pause: return "pause";
        case MarkType::Bonus: return "bonus";
        case MarkType::Sound: return "hint";
        case MarkType::SoundPause: return "hint pause";
    }
    return "mark";
}

int NameIndex(std::string_view name) {
    for (std::size_t i = 0; i < LevelSO::notes.size(); ++i)
        if (LevelSO::notes[i].substr(0, name.size()) == name) return static_cast<int>(i);
    return -1;
}

std::string Q(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

}  // namespace

std::string MidiName(std::uint32_t midi) {
    if (midi > 127) return "none";
    return std::string(LevelSO::notes[midi % 12]) + std::to_string(static_cast<int>(midi / 12) - 1);
}

std::string ExplainNote(std::string_view note) {
    if (note.empty()) return "no note is written";
    const char first = note.front();
    if (first == '*') return "the stars that lengthen a note go after it, not before";
    std::string_view name = note.size() == 1 ? note : note.substr(0, note[1] == '#' ? 2 : 1);
    std::string_view octaveText = note.size() == 1 ? std::string_view() : note.substr(name.size());
    if (NameIndex(name) < 0) {
        if (first >= 'a' && first <= 'g')
            return Q(name) + " is lower case; note names are C, C#, D ... B";
        if (first == 'H') return "H is not a note name; write B";
        if (name == "E#") return "\"E#\" is not written; use F";
        if (name == "B#") return "\"B#\" is not written; use C of the octave above";
        return Q(name) + " is not a note name (C, C#, D, D#, E, F, F#, G, G#, A, A#, B)";
    }
    std::int32_t octave = -1;
    if (note.size() > 1) {
        if (!octaveText.empty() && octaveText.front() == 'b') {
            const int below = (NameIndex(name) + 11) % 12;
            return "flats are not written; " + Q(std::string(name) + "b") + " is " +
                   Q(LevelSO::notes[below]) + (NameIndex(name) == 0 ? " of the octave below" : "");
        }
        if (octaveText.find('*') != std::string_view::npos)
            return "a bonus takes no stars, and stars go only at the end of a note";
        if (LevelSO::CleanLine(octaveText).empty())
            return "no octave after " + Q(name) + " (write e.g. " + Q(std::string(name) + "4") + ")";
        if (!LevelSO::ParseOctave(octaveText, octave))
            return "the octave " + Q(octaveText) + " is not a number";
        if (octave < -1 || octave > 9)
            return "the octave " + std::to_string(octave) + " is outside -1 to 9";
    }
    const std::int32_t midi = LevelSO::NoteMidi(note);
    if (midi > 127) return Q(note) + " is MIDI " + std::to_string(midi) + ", above the highest note G9 (127)";
    if (midi < 0) return Q(note) + " is not a note";
    return "";
}

std::vector<NotationLine> ExplainNotation(std::string_view notation) {
    std::vector<NotationLine> lines;
    int index = 0;
    std::size_t begin = 0;
    while (begin <= notation.size()) {
        std::size_t end = notation.find('\n', begin);
        if (end == std::string_view::npos) end = notation.size();
        const std::string_view raw = notation.substr(begin, end - begin);
        const std::string_view s = LevelSO::CleanLine(raw);
        begin = end + 1;
        const int lineIndex = index++;
        if (s.empty()) continue;

        NotationLine out;
        out.index = lineIndex;
        out.text = std::string(raw);
        if (!out.text.empty() && out.text.back() == '\r') out.text.pop_back();
        LevelSO::Mark& mark = out.mark;
        std::string_view note;  // the note text as the compiler reads it, when there is one
        const char c = s.front();
        if (c == '-') {
            mark.type = MarkType::Pause;
            mark.length = LevelSO::GetAdditionalLengthFromCharacter(s, '-');
            out.kept = true;
            if (mark.length == 0)
                out.warning = "a pause whose last character is not \"-\" lasts 0; write only dashes";
            else if (s.find_first_not_of('-') != std::string_view::npos)
                out.warning = "only the dashes at the end count; the rest of the line is ignored";
        } else if (c == '+') {
            mark.type = MarkType::Bonus;
            mark.length = 1;
            note = s.substr(1);
            const auto midi = static_cast<std::uint32_t>(LevelSO::NoteMidi(note));
            out.kept = midi <= 127;
            if (out.kept) mark.midi = midi;
            else if (!note.empty() && note.back() == '*') out.reason = "a bonus takes no stars";
        } else if (c == '|') {
            mark.type = MarkType::MovableObstacle;
            out.kept = LevelSO::ParseObstacle(mark, s.substr(1));
            mark.length = 1;
            note = s.substr(1, s.size() - 1 - LevelSO::GetAdditionalLengthFromCharacter(s.substr(1), '*'));
            if (out.kept && s.back() == '*')
                out.warning = "a movable obstacle is always 1 long; its stars are ignored";
        } else if ((c == '%' || c == '*') && s.size() >= 2 && s[1] == '-') {
            mark.type = MarkType::SoundPause;
            mark.length = 1 + LevelSO::GetAdditionalLengthFromCharacter(s.substr(1), '*');
            out.kept = true;
            if (s.size() > 2 && s.find_first_not_of('*', 2) != std::string_view::npos)
                out.warning = "a hint pause is lengthened with \"*\", not \"-\"; the rest is ignored";
        } else if (c == '%' || c == '*') {
            mark.type = MarkType::Sound;
            out.kept = LevelSO::ParseObstacle(mark, s.substr(1));
            note = s.substr(1, s.size() - 1 - LevelSO::GetAdditionalLengthFromCharacter(s.substr(1), '*'));
        } else {
            mark.type = MarkType::Obstacle;
            out.kept = LevelSO::ParseObstacle(mark, s);
            note = s.substr(0, s.size() - LevelSO::GetAdditionalLengthFromCharacter(s, '*'));
        }
        if (!out.kept) {
            const MarkType kind = mark.type;
            mark = LevelSO::Mark{};
            if (out.reason.empty()) out.reason = ExplainNote(note);
            out.aboveTopNote = LevelSO::NoteMidi(note) > static_cast<std::int32_t>(LevelSO::kHighestMidi);
            out.reason = std::string(KindName(kind)) + " line: " + out.reason;
        } else if (note.size() == 1 && mark.type != MarkType::Pause) {
            out.warning = Q(note) + " without an octave is " + MidiName(mark.midi) + "; add the octave";
        }
        lines.push_back(std::move(out));
    }
    return lines;
}

namespace {

// Distance scrolled since the start of the level: the speed eases in (sine) over the ramp.
struct Scroll {
    double speed;
    double ramp;
    double Distance(double t) const {
        if (t <= 0) return 0;
        if (ramp <= 0) return speed * t;
        if (t >= ramp) return speed * (ramp * 0.5 + (t - ramp));
        const double pi = 3.14159265358979323846;
        return speed * (t * 0.5 - ramp * std::sin(pi * t / ramp) / (2 * pi));
    }
    // The moment at which the distance scrolled reaches d.
    double TimeAt(double d) const {
        if (d <= 0) return 0;
        const double atRampEnd = Distance(ramp);
        if (ramp <= 0 || d >= atRampEnd) return ramp + (d - atRampEnd) / speed;
        double lo = 0, hi = ramp;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (Distance(mid) < d ? lo : hi) = mid;
        }
        return (lo + hi) / 2;
    }
};

struct Spawn {
    std::size_t mark;
    double time;
};

// The time each mark is handled, and the time the scheduler is done with the last one.
std::vector<double> HandleTimes(const LevelSO& level, const CheckGeometry& g, double& end) {
    const auto& marks = level.notation();
    std::vector<double> times(marks.size());
    const double travel = g.width() * (1.0 - (0.5 - std::fabs(g.playPositionOfWidth))) / level.speed();
    double t = level.pauseLength();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        times[i] = t;
        const auto& m = marks[i];
        const double length = static_cast<double>(m.length);
        const bool beforeHint = i + 1 < marks.size() && marks[i + 1].type == MarkType::Sound;
        const double pause = beforeHint ? travel : -1;  // -1: no travel pause here
        switch (m.type) {
            case MarkType::Obstacle:
                t += level.noteLength() * length + (pause >= 0 ? pause : level.pauseLength());
                break;
            case MarkType::MovableObstacle:
                t += level.noteLength() * length + (pause >= 0 ? pause : level.afterMovablePauseLength());
                break;
            case MarkType::Pause:
                t += pause >= 0 ? pause : level.pauseLength() * length;
                break;
            case MarkType::Bonus:
                t += pause >= 0 ? pause : level.pauseLength();
                break;
            case MarkType::Sound:
                t += level.soundLength() * length + 0.1;
                break;
            case MarkType::SoundPause:
                t += level.soundPauseLength() * length;
                break;
        }
    }
    end = t;
    return times;
}

// The passage rule: how long the Puffkin needs from leaving one gap to being in the next one.
// Measured with the simulator's bot singer (scripts/measure-passages), which holds each note
// until the Puffkin is through a gap and then sings the next one.
//
// From the Puffkin's centre passing the right end of a gap's block until a pitch event has sent
// it towards the next lane: the note sung last is heard only 0.15 s late (the tracker settles
// its frames that late), so the singer keeps it until the spikes are passed, and the steering
// acts on the first event (one every 0.18 s) that no longer holds it.
constexpr double kVoiceToMove = 0.30;
// World units the obstacles scroll while the Puffkin gets clear of them: the spikes beyond the
// block of the gap it leaves and before the block of the next, and its own half height in front.
constexpr double kBodyClearance = 0.73;
// The steering aims at the gap it has passed until that gap's right end is half the inflated
// height (1 unit) behind the Puffkin or the next gap is nearer; meanwhile a neighbour note that
// lies in the passed lane's range only pulls the Puffkin to that lane's edge.
constexpr double kTargetRadius = 1.0;
constexpr double kEventPeriod = 0.18;
// Kept in hand on every passage, so a level that passes is won at any phase of the pitch events.
constexpr double kSafety = 0.10;
// Less spare time than this between two passages is pointed out (not a failure).
constexpr double kTightSlack = 0.1;

std::string Num(double v, int decimals = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::size_t LaneOf(const LevelSO& level, std::uint32_t midi) {
    const auto& lanes = level.levels();
    if (lanes.empty()) return 0;
    for (std::size_t i = 0; i + 1 < lanes.size(); ++i)
        if (lanes[i].note == midi) return i;
    return lanes.size() - 1;
}

std::string LaneText(const LevelSO::Level& l) {
    std::string s = MidiName(l.note);
    if (!(l.note > 0 && l.start == l.note - LevelSO::_tollerance && l.end == l.note + LevelSO::_tollerance))
        s += " (" + MidiName(l.start) + ".." + MidiName(l.end) + ")";
    return s;
}

double ItemWidth(const LevelSO& level, const LevelSO::Mark& m, const CheckGeometry& g) {
    if (m.type == MarkType::Bonus) return g.bonusWidth;
    return level.noteLength() * level.speed() * std::max<std::uint32_t>(1, m.length);
}

}  // namespace

double PlayingTime(const LevelSO& level, const CheckGeometry& g) {
    double end = 0;
    const auto times = HandleTimes(level, g, end);
    const Scroll scroll{level.speed(), g.rampDuration};
    const double toAvatar = g.width() * (0.5 - g.playPositionOfWidth);
    double last = end;
    const auto& marks = level.notation();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!IsItem(marks[i].type)) continue;
        const double passed = scroll.TimeAt(scroll.Distance(times[i]) + toAvatar + ItemWidth(level, marks[i], g));
        last = std::max(last, passed);
    }
    return last;
}

LevelReport CheckLevel(LevelSO& level, const LevelSource& source, const CheckGeometry& g) {
    level.InitForGame();
    LevelReport report;
    report.file = source.file;
    report.marks = level.notation().size();
    report.lanes = level.levels();
    report.lowestTone = level.lowestToneMidi();
    report.highestTone = level.highestToneMidi();
    report.bonusCount = level.bonusCount();
    report.playingTime = PlayingTime(level, g);

    const int firstLine = source.notationLine > 0 ? source.notationLine : 1;
    const auto explained = ExplainNotation(level._notation);
    std::vector<int> markLines;
    std::vector<std::string> markTexts;
    std::vector<LevelSO::Mark> kept;
    for (const auto& line : explained) {
        const int fileLine = firstLine + line.index;
        if (!line.kept) {
            report.dropped.push_back({fileLine, line.text, line.reason});
            continue;
        }
        kept.push_back(line.mark);
        markLines.push_back(fileLine);
        markTexts.push_back(line.text);
        if (!line.warning.empty())
            report.warnings.push_back("line " + std::to_string(fileLine) + " " + Q(line.text) + ": " + line.warning);
    }
    if (kept != level.notation()) {
        report.warnings.push_back("the checker reads this notation differently from the compiler; line numbers may be off");
        markLines.assign(level.notation().size(), 0);
        markTexts.assign(level.notation().size(), "");
    }

    const auto& lanes = level.levels();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const auto& l = lanes[i];
        if (l.note > 127 || l.start > 127 || l.end > 127)
            report.warnings.push_back("lane " + std::to_string(i) + " has a slot that is not a note; no sung note matches it");
        else if (l.start > l.note || l.note > l.end)
            report.warnings.push_back("lane " + std::to_string(i) + " (" + MidiName(l.note) + ") does not lie inside its range " +
                                      MidiName(l.start) + " to " + MidiName(l.end));
        if (i > 0 && lanes[i - 1].note >= l.note && l.note <= 127)
            report.warnings.push_back("lane " + std::to_string(i) + " (" + MidiName(l.note) +
                                      ") is not above the lane below it; write the slots from low to high");
    }
    const auto& marks = level.notation();
    if (!lanes.empty()) {
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (!IsItem(marks[i].type)) continue;
            const auto lane = LaneOf(level, marks[i].midi);
            if (lanes[lane].note != marks[i].midi)
                report.warnings.push_back("line " + std::to_string(markLines[i]) + " " + Q(markTexts[i]) + ": " +
                                          MidiName(marks[i].midi) + " has no lane and lands on the top lane");
        }
    }

    // Passages: from leaving one obstacle or bonus to reaching the next one.
    double end = 0;
    const auto times = HandleTimes(level, g, end);
    const Scroll scroll{level.speed(), g.rampDuration};
    const double toAvatar = g.width() * (0.5 - g.playPositionOfWidth);
    const double laneHeight =
        lanes.empty() ? 0 : g.screenHeight * (1.0 - 2.0 * g.relativeVerticalPadding) / static_cast<double>(lanes.size());
    std::size_t previous = marks.size();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!IsItem(marks[i].type)) continue;
        if (previous < marks.size()) {
            const auto& a = marks[previous];
            // A movable obstacle's gap follows the singer once the Puffkin is inside it, so the
            // swim to the next lane can start as soon as its left edge reaches the Puffkin.
            const double leaveDistance = toAvatar + (a.type == MarkType::MovableObstacle ? 0 : ItemWidth(level, a, g));
            const double leave = scroll.TimeAt(scroll.Distance(times[previous]) + leaveDistance);
            const double arrive = scroll.TimeAt(scroll.Distance(times[i]) + toAvatar);
            const int fromLane = static_cast<int>(LaneOf(level, a.midi));
            const int toLane = static_cast<int>(LaneOf(level, marks[i].midi));
            const double distance = laneHeight * std::abs(fromLane - toLane);
            const double available = arrive - leave;
            double needed = 0;
            bool overlapping = false;
            if (fromLane != toLane) {
                const double swim = distance / g.moveSpeed + kBodyClearance / level.speed();
                needed = kVoiceToMove + swim + kSafety;
                const auto& from = lanes[static_cast<std::size_t>(fromLane)];
                const auto& to = lanes[static_cast<std::size_t>(toLane)];
                overlapping = a.type != MarkType::MovableObstacle && to.note >= from.start && to.note <= from.end;
                if (overlapping) {
                    // Nothing moves until the steering turns to the next gap, then one more event.
                    const double turn = std::min(std::max(0.0, available) / 2, kTargetRadius / level.speed());
                    needed = std::max(needed, turn + kEventPeriod + swim + kSafety);
                }
            }
            if (needed > 0 && needed <= available + 1e-6 && available - needed < kTightSlack)
                report.warnings.push_back("tight passage: line " + std::to_string(markLines[previous]) + " " +
                                          Q(markTexts[previous]) + " to line " + std::to_string(markLines[i]) + " " +
                                          Q(markTexts[i]) + " needs " + Num(needed) + " s of " + Num(available) +
                                          " s; the voice is heard only every 0.18 s or so");
            if (overlapping && needed > available + 1e-6)
                report.warnings.push_back("line " + std::to_string(markLines[i]) + " " + Q(markTexts[i]) + ": " +
                                          MidiName(lanes[static_cast<std::size_t>(toLane)].note) + " lies in the range of lane " +
                                          std::to_string(fromLane) + " (" + LaneText(lanes[static_cast<std::size_t>(fromLane)]) +
                                          "); slots with ranges that do not overlap let the Puffkin move on sooner");
            if (needed > available + 1e-6) {
                ImpossiblePassage p;
                p.fromLine = markLines[previous];
                p.toLine = markLines[i];
                p.fromText = markTexts[previous];
                p.toText = markTexts[i];
                p.fromLane = fromLane;
                p.toLane = toLane;
                p.distance = static_cast<float>(distance);
                p.available = static_cast<float>(std::max(0.0, available));
                p.needed = static_cast<float>(needed);
                p.overlapping = overlapping;
                report.impossible.push_back(std::move(p));
            }
        }
        previous = i;
    }
    return report;
}

namespace {

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Title(const LevelReport& r) {
    if (r.songId.empty()) return r.difficulty + " (" + r.file + ")";
    return r.songId + " " + r.difficulty + ": " + r.songName + " (" + r.file + ")";
}

}  // namespace

std::string FormatText(const CheckRun& run) {
    std::ostringstream os;
    std::size_t failed = 0;
    for (const auto& r : run.levels) {
        if (r.failed()) ++failed;
        os << (r.failed() ? "FAIL " : "ok   ") << Title(r) << "\n";
        os << "     marks " << r.marks << ", bonuses " << r.bonusCount << ", playing time "
           << Num(r.playingTime, 1) << " s, tones ";
        if (r.lowestTone <= r.highestTone) os << MidiName(r.lowestTone) << " to " << MidiName(r.highestTone);
        else os << "none";
        os << "\n     lanes " << r.lanes.size() << ":";
        for (const auto& l : r.lanes) os << " " << LaneText(l);
        os << "\n";
        for (const auto& d : r.dropped)
            os << "     dropped line " << d.line << " \"" << d.text << "\": " << d.reason << "\n";
        for (const auto& p : r.impossible)
            os << "     impossible: line " << p.fromLine << " \"" << p.fromText << "\" (lane " << p.fromLane
               << ") to line " << p.toLine << " \"" << p.toText << "\" (lane " << p.toLane << "): "
               << Num(p.distance) << " units need " << Num(p.needed) << " s, only " << Num(p.available)
               << " s between them\n";
        for (const auto& w : r.warnings) os << "     note: " << w << "\n";
    }
    for (const auto& e : run.errors) os << "error: " << e << "\n";
    for (const auto& w : run.warnings) os << "warning: " << w << "\n";
    os << run.levels.size() << " levels, " << failed << " failing, " << run.errors.size()
       << " unreadable\n";
    return os.str();
}

std::string FormatJson(const CheckRun& run) {
    std::ostringstream os;
    os << "{\n  \"levels\": [";
    bool firstLevel = true;
    for (const auto& r : run.levels) {
        os << (firstLevel ? "\n" : ",\n");
        firstLevel = false;
        os << "    {\"file\": " << JsonString(r.file) << ", \"song\": " << JsonString(r.songId)
           << ", \"name\": " << JsonString(r.songName) << ", \"difficulty\": " << JsonString(r.difficulty)
           << ", \"ok\": " << (r.failed() ? "false" : "true") << ", \"marks\": " << r.marks
           << ", \"bonusCount\": " << r.bonusCount << ", \"playingTime\": " << Num(r.playingTime, 3);
        const bool hasTones = r.lowestTone <= r.highestTone;
        os << ", \"toneRange\": " << (hasTones ? "{\"lowest\": " + std::to_string(r.lowestTone) +
                                                     ", \"highest\": " + std::to_string(r.highestTone) +
                                                     ", \"lowestName\": " + JsonString(MidiName(r.lowestTone)) +
                                                     ", \"highestName\": " + JsonString(MidiName(r.highestTone)) + "}"
                                               : std::string("null"));
        os << ",\n     \"lanes\": [";
        for (std::size_t i = 0; i < r.lanes.size(); ++i) {
            const auto& l = r.lanes[i];
            os << (i ? ", " : "") << "{\"note\": " << l.note << ", \"name\": " << JsonString(MidiName(l.note))
               << ", \"start\": " << l.start << ", \"end\": " << l.end << "}";
        }
        os << "],\n     \"dropped\": [";
        for (std::size_t i = 0; i < r.dropped.size(); ++i) {
            const auto& d = r.dropped[i];
            os << (i ? ", " : "") << "{\"line\": " << d.line << ", \"text\": " << JsonString(d.text)
               << ", \"reason\": " << JsonString(d.reason) << "}";
        }
        os << "],\n     \"impossible\": [";
        for (std::size_t i = 0; i < r.impossible.size(); ++i) {
            const auto& p = r.impossible[i];
            os << (i ? ", " : "") << "{\"fromLine\": " << p.fromLine << ", \"fromText\": " << JsonString(p.fromText)
               << ", \"fromLane\": " << p.fromLane << ", \"toLine\": " << p.toLine
               << ", \"toText\": " << JsonString(p.toText) << ", \"toLane\": " << p.toLane
               << ", \"distance\": " << Num(p.distance, 3) << ", \"needed\": " << Num(p.needed, 3)
               << ", \"available\": " << Num(p.available, 3) << "}";
        }
        os << "],\n     \"warnings\": [";
        for (std::size_t i = 0; i < r.warnings.size(); ++i) os << (i ? ", " : "") << JsonString(r.warnings[i]);
        os << "]}";
    }
    os << "\n  ],\n  \"errors\": [";
    for (std::size_t i = 0; i < run.errors.size(); ++i) os << (i ? ", " : "") << JsonString(run.errors[i]);
    os << "],\n  \"warnings\": [";
    for (std::size_t i = 0; i < run.warnings.size(); ++i) os << (i ? ", " : "") << JsonString(run.warnings[i]);
    os << "]\n}\n";
    return os.str();
}

}  // namespace puffkin
