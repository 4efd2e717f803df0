/*
 * Compiles a level, times it and gathers what its author needs to know into a report, which two
 * formatters turn into text or JSON. The notation is read a second time, line by line, so that a
 * compiled mark can be tied back to its file line; marks, line numbers and line texts share one
 * index from then on. Lane and note warnings follow, then the passages, which are read at two
 * paces from one timing. Formatting works from the finished reports and needs no level. A dropped
 * line or an impossible passage fails a level, while warnings do not.
 */
#include "levels/LevelChecker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "levels/PassageRule.h"
#include "platform/system/Json.h"

namespace puffkin {

namespace {

using MarkType = LevelSO::MarkType;

const char* KindName(MarkType t) {
    switch (t) {
    case MarkType::Obstacle: return "obstacle";
    case MarkType::MovableObstacle: return "movable obstacle";
    case MarkType::Pause: return "pause";
    case MarkType::Bonus: return "bonus";
    case MarkType::Sound: return "hint";
    case MarkType::SoundPause: return "hint pause";
    }
    // Reached by a mark type that has no case above, so a message still gets a word for it.
    return "mark";
}

// Matches by prefix and takes the first hit, so "C" finds the natural before "C#". The index
// counts semitones above C, which the flat-note hint relies on; -1 means no match.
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

// Octaves are numbered from -1, hence the subtraction: 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4,
// so "C4"; 127 gives "G9".
std::string MidiName(std::uint32_t midi) {
    if (midi > 127) return "none";
    return std::string(LevelSO::notes[midi % 12]) + std::to_string(static_cast<int>(midi / 12) - 1);
}

// Goes from the name to the octave to the resulting number and returns at the first problem, so a
// text with several problems is explained by the earliest test that catches it.
std::string ExplainNote(std::string_view note) {
    if (note.empty()) return "no note is written";
    const char first = note.front();
    if (first == '*') return "the stars that lengthen a note go after it, not before";
    // The name takes two characters if the second is a sharp, and the rest counts as octave text:
    // "F#3" splits into "F#" and "3", "Eb4" into "E" and "b4".
    std::string_view name = note.size() == 1 ? note : note.substr(0, note[1] == '#' ? 2 : 1);
    std::string_view octaveText = note.size() == 1 ? std::string_view() : note.substr(name.size());
    if (NameIndex(name) < 0) {
        if (first >= 'a' && first <= 'g') return Q(name) + " is lower case; note names are C, C#, D ... B";
        if (first == 'H') return "H is not a note name; write B";
        if (name == "E#") return "\"E#\" is not written; use F";
        if (name == "B#") return "\"B#\" is not written; use C of the octave above";
        return Q(name) + " is not a note name (C, C#, D, D#, E, F, F#, G, G#, A, A#, B)";
    }
    std::int32_t octave = -1;
    // A lone letter has no octave text to test and goes straight to NoteMidi.
    if (note.size() > 1) {
        if (!octaveText.empty() && octaveText.front() == 'b') {
            // Adding 11 modulo 12 steps one semitone down without going negative. "Eb" is (4 + 11)
            // % 12 = 3, so D#; "Cb" wraps from 0 to 11, a B that belongs to the octave below.
            const int below = (NameIndex(name) + 11) % 12;
            return "flats are not written; " + Q(std::string(name) + "b") + " is " + Q(LevelSO::notes[below]) +
                   (NameIndex(name) == 0 ? " of the octave below" : "");
        }
        // Comes before the octave is parsed, so a stray star gets its own explanation and not the
        // one about a bad number.
        if (octaveText.find('*') != std::string_view::npos)
            return "a bonus takes no stars, and stars go only at the end of a note";
        if (LevelSO::CleanLine(octaveText).empty())
            return "no octave after " + Q(name) + " (write e.g. " + Q(std::string(name) + "4") + ")";
        if (!LevelSO::ParseOctave(octaveText, octave)) return "the octave " + Q(octaveText) + " is not a number";
        if (octave < -1 || octave > 9) return "the octave " + std::to_string(octave) + " is outside -1 to 9";
    }
    // Octave 9 passes the range test yet reaches past the top note: G9 is 10 * 12 + 7 = 127, but
    // G#9 is 128.
    const std::int32_t midi = LevelSO::NoteMidi(note);
    if (midi > 127) return Q(note) + " is MIDI " + std::to_string(midi) + ", above the highest note G9 (127)";
    if (midi < 0) return Q(note) + " is not a note";
    return "";
}

std::string Excerpt(std::string_view line, std::size_t maxBytes) {
    if (line.size() <= maxBytes) return std::string(line);
    // The byte at the cut is the first one left out. While it is a UTF-8 continuation byte the cut
    // moves back, so a two-byte character at bytes 39 and 40 with a limit of 40 is left out whole.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;  // not inside a character
    return std::string(line.substr(0, cut)) + "...";
}

std::vector<NotationLine> ExplainNotation(std::string_view notation) {
    std::vector<NotationLine> lines;
    int index = 0;
    std::size_t begin = 0;
    // With "<=" the empty text after a final newline is still visited as a blank line; begin then
    // becomes size + 1 and the loop ends.
    while (begin <= notation.size()) {
        std::size_t end = notation.find('\n', begin);
        if (end == std::string_view::npos) end = notation.size();
        const std::string_view raw = notation.substr(begin, end - begin);
        const std::string_view s = LevelSO::CleanLine(raw);
        begin = end + 1;
        // Counted before blank lines are skipped, so the index stays a true line offset that
        // CheckLevel can add to the first file line.
        const int lineIndex = index++;
        if (s.empty()) continue;

        NotationLine out;
        out.index = lineIndex;
        // The text comes from the raw line, not the cleaned one, so the author sees what was
        // written, minus the carriage return of a Windows line ending.
        out.text = Excerpt(!raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw);
        const NotationLineReading reading = ReadNotationLine(s);
        out.mark = reading.mark;
        out.kept = reading.kept;
        const LevelSO::Mark& mark = out.mark;
        const std::string_view note = reading.note;
        switch (mark.type) {
        case MarkType::Pause:
            if (mark.length == 0) out.warning = "a pause whose last character is not \"-\" lasts 0; write only dashes";
            else if (s.find_first_not_of('-') != std::string_view::npos)
                out.warning = "only the dashes at the end count; the rest of the line is ignored";
            break;
        case MarkType::Bonus:
            // Setting the reason here keeps the fallback to ExplainNote further down from
            // replacing it.
            if (!out.kept && !note.empty() && note.back() == '*') out.reason = "a bonus takes no stars";
            break;
        case MarkType::MovableObstacle:
            if (out.kept && s.back() == '*') out.warning = "a movable obstacle is always 1 long; its stars are ignored";
            break;
        case MarkType::SoundPause:
            // The search starts at the third character because the first two mark the line as a
            // hint pause.
            if (s.size() > 2 && s.find_first_not_of('*', 2) != std::string_view::npos)
                out.warning = "a hint pause is lengthened with \"*\", not \"-\"; the rest is ignored";
            break;
        default: break;
        }
        if (!out.kept) {
            // The type is saved before the mark is reset, because the message still has to name
            // the kind of line that was dropped.
            const MarkType kind = out.mark.type;
            out.mark = LevelSO::Mark{};
            if (out.reason.empty()) out.reason = ExplainNote(note);
            // Compared as signed numbers, so a negative result for a text that is no note does not
            // count as too high.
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

std::string Num(double v, int decimals = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// The range is printed only if it differs from the usual tolerance on both sides of the note. A
// lane on note 0 prints it regardless, since the test asks for a note above 0.
std::string LaneText(const LevelSO::Level& l) {
    std::string s = MidiName(l.note);
    if (!(l.note > 0 && l.start == l.note - LevelSO::_tollerance && l.end == l.note + LevelSO::_tollerance))
        s += " (" + MidiName(l.start) + ".." + MidiName(l.end) + ")";
    return s;
}

}  // namespace

LevelReport CheckLevel(LevelSO& level, const LevelSource& source, const LevelGeometry& g,
                       LevelContainerSO::Difficulty difficulty) {
    // Must come first: the marks, lanes, tones and timing read below are the results of this
    // compilation.
    level.InitForGame();
    LevelReport report;
    report.file = source.file;
    report.marks = level.notation().size();
    report.lanes = level.levels();
    report.lowestTone = level.lowestToneMidi();
    report.highestTone = level.highestToneMidi();
    report.bonusCount = level.bonusCount();
    // One timing of the level serves its playing time and both readings of its passages.
    int endFrame = 0;
    const auto times = TimeMarks(level, g, &endFrame);
    report.playingTime = PlayingTime(times, endFrame);
    report.speed = level.speed();

    const int firstLine = source.notationLine > 0 ? source.notationLine : 1;
    const auto explained = ExplainNotation(level._notation);
    // These three grow together, one entry per kept line, so position i describes mark i of the
    // compiled notation.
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
        report.warnings.push_back(
            "the checker reads this notation differently from the compiler; line numbers may be off");
        markLines.assign(level.notation().size(), 0);
        markTexts.assign(level.notation().size(), "");
    }

    const auto& lanes = level.levels();
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const auto& l = lanes[i];
        if (l.note > 127 || l.start > 127 || l.end > 127)
            report.warnings.push_back("lane " + std::to_string(i) +
                                      " has a slot that is not a note; no sung note matches it");
        else if (l.start > l.note || l.note > l.end)
            report.warnings.push_back("lane " + std::to_string(i) + " (" + MidiName(l.note) +
                                      ") does not lie inside its range " + MidiName(l.start) + " to " +
                                      MidiName(l.end));
        // Equal notes are reported too, as the order must be strictly rising. A lane whose own
        // note is above 127 was already reported above and is skipped here.
        if (i > 0 && lanes[i - 1].note >= l.note && l.note <= 127)
            report.warnings.push_back("lane " + std::to_string(i) + " (" + MidiName(l.note) +
                                      ") is not above the lane below it; write the slots from low to high");
    }
    const auto& marks = level.notation();
    // Without lanes there is no element for the lookup below to read.
    if (!lanes.empty()) {
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (!IsItem(marks[i].type)) continue;
            const auto lane = level.LaneOf(marks[i].midi);
            if (lanes[lane].note != marks[i].midi)
                report.warnings.push_back("line " + std::to_string(markLines[i]) + " " + Q(markTexts[i]) + ": " +
                                          MidiName(marks[i].midi) + " has no lane and lands on the top lane");
        }
    }

    // Passages: from the start to the first item, and from leaving each item to reaching the next.
    const auto passages = Passages(level, g, SingerPace::For(difficulty), times);
    report.entryLead = SingerPace::For(difficulty).leadMin;
    // Demand is measured at the Normal pace whatever the level's difficulty, so the figures of
    // Kids, Normal and Maestro can be compared. The passages above use the level's own pace and
    // decide whether it fails.
    report.demand = MeasureDemand(Passages(level, g, SingerPace::For(LevelContainerSO::Difficulty::Normal), times),
                                  report.playingTime);
    // Without lane changes, or with an index outside the list, the line stays 0.
    if (report.demand.laneChanges > 0 && report.demand.tightestToMark < markLines.size())
        report.tightestLine = markLines[report.demand.tightestToMark];
    const float laneHeight = LaneHeight(g.laneTop, g.laneBottom, int(lanes.size()));
    for (const Passage& p : passages) {
        if (!p.broken()) continue;
        ImpossiblePassage out;
        // A passage from the start has no mark to look up, so its source line stays 0 and its text
        // empty.
        if (p.fromMark != Passage::kStart) {
            out.fromLine = markLines[p.fromMark];
            out.fromText = markTexts[p.fromMark];
        }
        out.toLine = markLines[p.toMark];
        out.toText = markTexts[p.toMark];
        out.fromLane = p.fromLane;
        out.toLane = p.toLane;
        out.time = p.fromMark == Passage::kStart ? p.arrive : p.leave;
        // From the start, the way runs from the fish's starting height to the centre of the target
        // lane. Between lanes it is a whole number of lane heights: lane 1 to lane 4 is three.
        out.distance = p.fromLane < 0
                           ? std::abs(LaneCentre(g.laneTop, g.laneBottom, int(lanes.size()), p.toLane) - g.startY)
                           : laneHeight * float(std::abs(p.fromLane - p.toLane));
        // Clamped because missing() subtracts it from the need: with -0.2 s available and 0.9 s
        // needed, the report says 0.9 s missing, not 1.1.
        out.available = float(std::max(0.0, p.available));
        out.needed = float(p.needed);
        out.afterRest = p.afterRest;
        report.impossible.push_back(std::move(out));
    }
    return report;
}

namespace {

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
        os << "     marks " << r.marks << ", bonuses " << r.bonusCount << ", playing time " << Num(r.playingTime, 1)
           << " s, tones ";
        // A lowest tone above the highest, as in the report's defaults of 127 and 0, means that
        // there is no tone range to print.
        if (r.lowestTone <= r.highestTone) os << MidiName(r.lowestTone) << " to " << MidiName(r.highestTone);
        else os << "none";
        os << "\n     lanes " << r.lanes.size() << ":";
        for (const auto& l : r.lanes) os << " " << LaneText(l);
        os << "\n";
        for (const auto& d : r.dropped)
            os << "     dropped line " << d.line << " \"" << d.text << "\": " << d.reason << "\n";
        os << "     demand: " << r.demand.laneChanges << " lane changes, " << Num(r.demand.laneChangesPerMinute, 1)
           << " a minute";
        if (r.demand.laneChanges > 0)
            os << ", tightest passage (line " << r.tightestLine << ") " << Num(r.demand.tightestSlack) << " s to spare";
        os << "\n";
        for (const auto& p : r.impossible) {
            os << "     cannot be sung: " << Title(r) << " at " << Num(p.time, 1) << " s: ";
            if (p.fromLane < 0) os << "from the start";
            else os << "line " << p.fromLine << " \"" << p.fromText << "\" (lane " << p.fromLane << ")";
            os << " to line " << p.toLine << " \"" << p.toText << "\" (lane " << p.toLane << "), " << Num(p.distance)
               << " units" << (p.afterRest ? " after a rest" : "") << ": needs " << Num(p.needed) << " s, has "
               << Num(p.available) << " s, " << Num(p.missing()) << " s missing\n";
        }
        for (const auto& w : r.warnings) os << "     note: " << w << "\n";
    }
    // Side by side per song, so the rise from Kids to Maestro shows at a glance.
    std::vector<std::string> songs;
    // Collects song ids once each, in order of first appearance. Levels without an id, such as the
    // tutorial, stay out of the comparison.
    for (const auto& r : run.levels)
        if (!r.songId.empty() && std::find(songs.begin(), songs.end(), r.songId) == songs.end())
            songs.push_back(r.songId);
    if (!songs.empty()) os << "lane changes a minute and the tightest passage (s to spare), Kids / Normal / Maestro:\n";
    for (const auto& id : songs) {
        os << "     " << id << ":";
        // Starts below any possible rate, so a first level with no lane changes still counts as a
        // rise.
        double lastRate = -1;
        bool rising = true;
        for (const auto difficulty : LevelContainerSO::kDifficulties)
            for (const auto& r : run.levels)
                if (const char* d = LevelContainerSO::DifficultyName(difficulty); r.songId == id && r.difficulty == d) {
                    os << "  " << d << " " << Num(r.demand.laneChangesPerMinute, 1) << " "
                       << Num(r.demand.tightestSlack);
                    // The rise must be strict: rates of 12, 18 and 18 get the remark. A difficulty
                    // absent from the run is passed over, and the next one is compared with the
                    // last rate found.
                    rising &= r.demand.laneChangesPerMinute > lastRate;
                    lastRate = r.demand.laneChangesPerMinute;
                }
        os << (rising ? "" : "  (lane changes do not rise with the difficulty)") << "\n";
    }
    for (const auto& e : run.errors) os << "error: " << e << "\n";
    for (const auto& w : run.warnings) os << "warning: " << w << "\n";
    os << run.levels.size() << " levels, " << failed << " failing, " << run.errors.size() << " unreadable\n";
    return os.str();
}

// Carries the same findings as the text form, but as numbers rounded to a fixed number of
// decimals, and without the side-by-side song comparison.
std::string FormatJson(const CheckRun& run) {
    Json levels = Json::array();
    for (const auto& r : run.levels) {
        Json level = {{"file", r.file},
                      {"song", r.songId},
                      {"name", r.songName},
                      {"difficulty", r.difficulty},
                      {"ok", !r.failed()},
                      {"marks", r.marks},
                      {"bonusCount", r.bonusCount},
                      {"playingTime", JsonRounded(r.playingTime, 3)},
                      {"speed", JsonRounded(r.speed, 3)},
                      {"laneChanges", r.demand.laneChanges},
                      {"laneChangesPerMinute", JsonRounded(r.demand.laneChangesPerMinute, 2)},
                      {"tightestSlack", JsonRounded(r.demand.tightestSlack, 3)},
                      {"tightestLine", r.tightestLine},
                      {"entryLead", JsonRounded(r.entryLead, 3)}};
        // The key is present either way, with null for a level without tones, so a reader need not
        // test for its absence.
        if (r.lowestTone <= r.highestTone)
            level["toneRange"] = {{"lowest", r.lowestTone},
                                  {"highest", r.highestTone},
                                  {"lowestName", MidiName(r.lowestTone)},
                                  {"highestName", MidiName(r.highestTone)}};
        else level["toneRange"] = nullptr;
        // The reference points into the level object, and its list is filled before the next key
        // is added.
        Json& lanes = level["lanes"] = Json::array();
        for (const auto& l : r.lanes)
            lanes.push_back({{"note", l.note}, {"name", MidiName(l.note)}, {"start", l.start}, {"end", l.end}});
        Json& dropped = level["dropped"] = Json::array();
        for (const auto& d : r.dropped) dropped.push_back({{"line", d.line}, {"text", d.text}, {"reason", d.reason}});
        Json& impossible = level["impossible"] = Json::array();
        for (const auto& p : r.impossible)
            impossible.push_back({{"fromLine", p.fromLine},
                                  {"fromText", p.fromText},
                                  {"fromLane", p.fromLane},
                                  {"toLine", p.toLine},
                                  {"toText", p.toText},
                                  {"toLane", p.toLane},
                                  {"time", JsonRounded(p.time, 3)},
                                  {"afterRest", p.afterRest},
                                  {"distance", JsonRounded(p.distance, 3)},
                                  {"needed", JsonRounded(p.needed, 3)},
                                  {"available", JsonRounded(p.available, 3)},
                                  {"missing", JsonRounded(p.missing(), 3)}});
        level["warnings"] = r.warnings;
        levels.push_back(std::move(level));
    }
    const Json out = {{"levels", std::move(levels)}, {"errors", run.errors}, {"warnings", run.warnings}};
    return JsonText(out, 2) + "\n";
}

}  // namespace puffkin
