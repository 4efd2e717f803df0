/*
 * Turns a level's text notation into marks and lanes, then judges whether the result can be
 * played. InitForGame cuts the text into lines, cleans them, has ReadNotationLine read them, and
 * makes the lanes from the slots or, without slots, from the sung pitches. Faults and LaneOf work
 * on those compiled vectors, so InitForGame has to run first, and again after the notation or the
 * slots change. A slot note that cannot be read survives compiling as an out-of-range number,
 * which Faults then reports. Faults also adds up the scheduler's waits through AddMarkWait to
 * bound the level's length.
 */
#include "levels/LevelSO.h"

#include "levels/LevelTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace puffkin {

namespace {

// '\r' counts as blank, so lines ending in "\r\n" compile the same as lines ending in '\n'.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Obstacles, movable obstacles and bonuses: the marks that are sung and make lanes.
bool IsPitched(LevelSO::MarkType t) { return IsItem(t); }

}  // namespace

// Faults walks this table in order through the member pointers, so a setting added here is checked
// and worded without further code.
const std::array<LevelSO::SettingBounds, 6> LevelSO::kSettings = {{
    {"speed", &LevelSO::_speed, 0.5f, 30.0f, false, "world units a second"},
    {"noteLength", &LevelSO::_noteLength, 0.05f, 10.0f, false, "s"},
    {"pauseLength", &LevelSO::_pauseLength, 0.01f, 10.0f, true, "s"},
    {"soundLength", &LevelSO::_soundLength, 0.05f, 10.0f, false, "s"},
    {"soundPauseLength", &LevelSO::_soundPauseLength, 0.01f, 10.0f, true, "s"},
    {"afterMovablePauseLength", &LevelSO::_afterMovablePauseLength, 0.01f, 10.0f, true, "s"},
}};

// The bounds are compared as floats: 0.05 read as a double lies just below 0.05f and would fail
// its own lower bound without the cast. Zero is tested on the double instead, so 1e-320, which
// becomes 0 as a float, is refused even for a pause.
bool LevelSO::SettingOk(const SettingBounds& b, double value) {
    const float f = static_cast<float>(value);
    return std::isfinite(value) && std::isfinite(f) && ((f >= b.low && f <= b.high) || (b.zeroAllowed && value == 0.0));
}

std::string LevelSO::SettingRule(const SettingBounds& b) {
    std::ostringstream os;
    os << "it must be " << (b.zeroAllowed ? "0 or " : "") << "from " << b.low << " to " << b.high << " " << b.unit;
    return os.str();
}

// Writes octave only on success. Signs without digits and any character other than a digit make it
// fail.
bool LevelSO::ParseOctave(std::string_view text, std::int32_t& octave) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Stopping just past the 32-bit range keeps the 64-bit value from overflowing on long
        // digit strings. The extra 1 lets -2147483648 through; a positive 2147483648 is caught
        // after the sign is applied.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
    octave = static_cast<std::int32_t>(value);
    return true;
}

// "C4" gives 0 + 12 * 4 + 12 = 60 and "G9" gives 127. Results above 127 are possible, "B9" being
// 131, so callers must test the upper end as well as -1.
std::int32_t LevelSO::NoteMidi(std::string_view rawNote) {
    if (rawNote.empty()) return -1;
    std::string_view name;
    std::int32_t octave = -1;
    // Only a single letter may go without an octave; "C#" alone fails because ParseOctave gets an
    // empty text.
    if (rawNote.size() == 1) {
        name = rawNote;
    } else {
        name = rawNote.substr(0, rawNote[1] == '#' ? 2 : 1);
        if (!ParseOctave(rawNote.substr(name.size()), octave)) return -1;
        if (octave < -1 || octave > 9) return -1;
    }
    // The note's place in `notes` from its letter (the compiler reads every mark's note, and the
    // importer compiles each level after every change): A to G, and a sharp where there is one.
    static constexpr std::int32_t kLetter[7] = {9, 11, 0, 2, 4, 5, 7};
    // Has to come before the table lookup, which is indexed by the letter's distance from 'A'.
    if (name.front() < 'A' || name.front() > 'G') return -1;
    const std::int32_t i = kLetter[name.front() - 'A'] + (name.size() == 2 ? 1 : 0);
    // "E#" lands on 5, whose name is "F", and "B#" on 12, which wraps to "C"; neither matches its
    // own name.
    if (notes[std::size_t(i % 12)] != name) return -1;  // E# and B# are no notes
    return i + 12 * octave + 12;
}

std::uint32_t LevelSO::GetAdditionalLengthFromCharacter(std::string_view line, char c) {
    std::uint32_t n = 0;
    for (auto it = line.rbegin(); it != line.rend() && *it == c; ++it) ++n;
    return n;
}

// "C4**" has two stars, so the length is 3 and the note read is "C4". The length is written even
// when the note then fails.
bool LevelSO::ParseObstacle(Mark& mark, std::string_view line) {
    const std::uint32_t stars = GetAdditionalLengthFromCharacter(line, '*');
    mark.length = stars + 1;
    // The cast turns -1 into 4294967295, so the one comparison with 127 refuses both unreadable
    // notes and those above G9.
    const auto midi = static_cast<std::uint32_t>(NoteMidi(line.substr(0, line.size() - stars)));
    if (midi > 127) return false;
    mark.midi = midi;
    return true;
}

std::string_view LevelSO::CleanLine(std::string_view line) {
    const auto comment = line.find(';');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    return Trim(line);
}

// The last lane is left out of the search because it is the answer anyway when nothing matches.
// With no lanes the result 0 is not a valid index, so callers must check for that first.
std::size_t LevelSO::LaneOf(std::uint32_t midi) const {
    if (_compiledLevels.empty()) return 0;
    for (std::size_t i = 0; i + 1 < _compiledLevels.size(); ++i)
        if (_compiledLevels[i].note == midi) return i;
    return _compiledLevels.size() - 1;
}

// Collects every fault it can rather than stopping at the first. Length checks wait for good
// settings, since their products mean nothing otherwise, and the total is taken only when nothing
// else is wrong.
std::vector<LevelSO::Fault> LevelSO::Faults() const {
    std::vector<Fault> faults;
    bool settingsOk = true;
    for (const SettingBounds& b : kSettings) {
        const float value = this->*b.field;
        if (SettingOk(b, double(value))) continue;
        settingsOk = false;
        std::ostringstream os;
        os << b.key << " is " << value << "; " << SettingRule(b);
        faults.push_back({-1, -1, os.str()});
    }
    if (_compiledNotation.size() > kMostMarks)
        faults.push_back({-1, -1,
                          "the level has " + std::to_string(_compiledNotation.size()) + " marks; at most " +
                              std::to_string(kMostMarks) + " make a song"});
    if (_compiledLevels.empty())
        faults.push_back(
            {-1, -1, "the level has no obstacle or bonus, so it has no lanes; write at least one note to sing"});
    // Lanes count as faulty until they pass, so that notes on a bad lane are not reported a second
    // time below.
    std::vector<bool> laneFaulty(_compiledLevels.size(), true);
    for (std::size_t i = 0; i < _compiledLevels.size(); ++i) {
        const Level& l = _compiledLevels[i];
        const auto lane = static_cast<std::int32_t>(i);
        // A slot note that could not be read was stored as 4294967295 and is caught here.
        if (l.note > kHighestMidi || l.start > kHighestMidi || l.end > kHighestMidi)
            faults.push_back({lane, -1, "the lane's note, start and end must be notes C-1 to G9"});
        else if (l.start > l.end)
            faults.push_back({lane, -1, "the lane's start is above its end; write the lower note as start"});
        else if (l.note < l.start || l.note > l.end)
            faults.push_back({lane, -1, "the lane's note lies outside its own range from start to end"});
        else laneFaulty[i] = false;
    }
    for (std::size_t i = 0; i < _compiledNotation.size(); ++i) {
        const Mark& m = _compiledNotation[i];
        // The empty test must precede LaneOf, whose 0 would index an empty vector.
        if (IsPitched(m.type) && !_compiledLevels.empty() && !laneFaulty[LaneOf(m.midi)]) {
            const Level& l = _compiledLevels[LaneOf(m.midi)];
            // A sound lane contains its own note, so this can fail only for a note that fell back
            // to the last lane.
            if (m.midi < l.start || m.midi > l.end)
                faults.push_back(
                    {-1, static_cast<std::int32_t>(i),
                     "the note has no lane of its own and lies outside the top lane's range; add a slot for it"});
        }
        // Stays 0 for bonuses and pauses, which therefore pass the note limit.
        double seconds = 0;
        if (m.type == MarkType::Obstacle || m.type == MarkType::MovableObstacle)
            seconds = double(_noteLength) * m.length;
        else if (m.type == MarkType::Sound) seconds = double(_soundLength) * m.length;
        if (settingsOk && seconds > kLongestNoteSeconds + 1e-3)  // 0.6 x 50 is a whole 30 s
            faults.push_back({-1, static_cast<std::int32_t>(i),
                              "the note lasts " + std::to_string(static_cast<long long>(seconds)) +
                                  " s; no one holds a note longer than " +
                                  std::to_string(static_cast<int>(kLongestNoteSeconds)) + " s, use fewer \"*\""});
        double pause = 0;
        if (m.type == MarkType::Pause) pause = double(_pauseLength) * m.length;
        else if (m.type == MarkType::SoundPause) pause = double(_soundPauseLength) * m.length;
        if (settingsOk && pause > kLongestPauseSeconds + 1e-3)
            faults.push_back({-1, static_cast<std::int32_t>(i),
                              "the pause lasts " + std::to_string(static_cast<long long>(pause)) +
                                  " s; a rest longer than " + std::to_string(static_cast<int>(kLongestPauseSeconds)) +
                                  " s is no part of a song, use fewer \"-\" or split the song"});
    }
    if (settingsOk && faults.empty()) {
        // The scheduler's own waits, travel pauses at the reference screen included.
        const LevelGeometry g;
        const float travel = TravelTime(g.screenWidth, g.playX, _speed);
        // Starts with one pause length because HandledFrames also counts that down before the
        // first mark.
        double total = double(_pauseLength);
        // Stops as soon as the limit is passed. Each wait is taken from zero and summed as a
        // double, so rounding does not build up over a long level.
        for (std::size_t i = 0; i < _compiledNotation.size() && total <= kLongestLevelSeconds; ++i) {
            float wait = 0;
            AddMarkWait(wait, *this, i, travel);
            total += double(wait);
        }
        if (total > kLongestLevelSeconds)
            faults.push_back({-1, -1,
                              "the level lasts over " + std::to_string(static_cast<int>(kLongestLevelSeconds / 60)) +
                                  " minutes; split it into shorter songs"});
    }
    return faults;
}

// Starts from new vectors and a zero bonus count, so nothing of an earlier call remains. Marks
// come first because the automatic lanes and the tone range are derived from them.
void LevelSO::InitForGame() {
    const std::string_view text = _notation;
    const std::size_t lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;

    _compiledNotation = std::vector<Mark>();
    _compiledNotation.reserve(lineCount);
    _bonusCount = 0;

    std::size_t begin = 0;
    // The "<=" allows one last empty line when the text is empty or ends in '\n'; begin then moves
    // past the size and the loop ends.
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view s = CleanLine(text.substr(begin, end - begin));
        // Advanced before the skips below, which would otherwise repeat the same line for ever.
        begin = end + 1;
        if (s.empty()) continue;

        NotationLineReading line = ReadNotationLine(s);
        if (!line.kept) continue;
        Mark& mark = line.mark;
        if (mark.type == MarkType::Bonus) ++_bonusCount;
        _compiledNotation.push_back(std::move(mark));
    }

    // Lanes: the authored slots as written, or one lane per pitch the player has to sing.
    _compiledLevels = std::vector<Level>();
    _compiledLevels.reserve(_slots.size());
    if (!_slots.empty()) {
        for (const auto& slot : _slots) {
            // Slots keep their written order, and that order decides both the lane index and which
            // lane is LaneOf's fallback.
            _compiledLevels.push_back(Level{static_cast<std::uint32_t>(NoteMidi(slot.note)),
                                            static_cast<std::uint32_t>(NoteMidi(slot.start)),
                                            static_cast<std::uint32_t>(NoteMidi(slot.end))});
        }
    } else {
        for (const auto& mark : _compiledNotation) {
            if (!IsPitched(mark.type)) continue;
            // Repeated pitches share one lane. Pitch 60 gets the range 59 to 61, pitch 0 gets 0 to
            // 1 and pitch 127 gets 126 to 127.
            const bool known = std::any_of(_compiledLevels.begin(), _compiledLevels.end(),
                                           [&](const Level& l) { return l.note == mark.midi; });
            // Clamped, so C-1 and G9 get lanes of real notes instead of a wrapped start.
            if (!known)
                _compiledLevels.push_back(Level{mark.midi, mark.midi - std::min(mark.midi, _tollerance),
                                                std::min(mark.midi + _tollerance, kHighestMidi)});
        }
        // Marks come in song order; sorting makes the lane index rise with the pitch, as
        // LaneCentre puts lane 0 at the bottom.
        std::sort(_compiledLevels.begin(), _compiledLevels.end(),
                  [](const Level& a, const Level& b) { return a.note < b.note; });
    }

    // Opposite extremes, so the first sung mark replaces both. Without one they stay 127 and 0,
    // the lowest above the highest. Hints do not count.
    _lowestToneMidi = 127;
    _highestToneMidi = 0;
    for (const auto& mark : _compiledNotation) {
        if (!IsPitched(mark.type)) continue;
        _lowestToneMidi = std::min(_lowestToneMidi, mark.midi);
        _highestToneMidi = std::max(_highestToneMidi, mark.midi);
    }
}

}  // namespace puffkin
