#pragma once
// One level: its tempo settings, its authored lanes and its melody in the line notation, and the
// compiled marks, lanes and summary values built from them by InitForGame.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace puffkin {

class LevelSO {
public:
    enum class MarkType : std::int32_t {
        Obstacle = 0,
        MovableObstacle = 1,
        Pause = 2,
        Bonus = 3,
        Sound = 4,
        SoundPause = 5,
    };

    // One compiled event of the level.
    struct Mark {
        MarkType type = MarkType::Obstacle;
        std::uint32_t midi = 0;    // 0 for both kinds of pause
        std::uint32_t length = 0;  // in length units; seconds per unit depend on the kind
        std::string text;          // always empty after compiling
        bool operator==(const Mark&) const = default;
    };

    // One compiled lane: its pitch and the inclusive range of sung notes that count as it.
    struct Level {
        std::uint32_t note = 0;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        bool operator==(const Level&) const = default;
    };

    // An authored lane, written as note names.
    struct Slot {
        std::string note;
        std::string start;
        std::string end;
    };

    static constexpr std::array<std::string_view, 12> notes = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};
    // Half-width in semitones of an automatically made lane.
    static constexpr std::uint32_t _tollerance = 1;
    static constexpr std::uint32_t kHighestMidi = 127;
    // No one holds a note longer on one breath (trained singers manage some 20 s), and an obstacle
    // that long is several screens wide; the longest shipped note lasts 4.4 s.
    static constexpr float kLongestNoteSeconds = 30.0f;
    // A rest longer than a minute is no longer part of the song; shipped pauses last up to 3 s.
    static constexpr float kLongestPauseSeconds = 60.0f;
    // A level is a song, not an evening: an hour of waits at most (shipped ones take minutes). It
    // keeps the scheduler's float countdown far from where a frame's time stops moving it, and
    // every frame counter far from overflowing.
    static constexpr double kLongestLevelSeconds = 3600.0;
    static constexpr std::size_t kMostMarks = 50000;

    // What a person can play: the scroll speed and the seconds per length unit of each kind.
    // Shipped levels use speeds 2.5 to 5 and lengths 0.16 to 1.55 s. A value below `low` would
    // round to nothing or crawl; pauses may also be exactly 0.
    struct SettingBounds {
        const char* key;
        float LevelSO::*field;
        float low, high;
        bool zeroAllowed;
        const char* unit;
    };
    static const std::array<SettingBounds, 6> kSettings;
    // Whether `value` is a good value for a setting, judged as the float the game will hold (so
    // 1e-320, 0 as a float, is not above 0); and the rule in words ("it must be from ...").
    static bool SettingOk(const SettingBounds& which, double value);
    static std::string SettingRule(const SettingBounds& which);

    // Why a compiled level cannot be played; lane and mark index into levels() and notation().
    struct Fault {
        std::int32_t lane = -1;
        std::int32_t mark = -1;
        std::string reason;
    };

    // Authored fields, set by the content loader (or a test) before InitForGame.
    float _speed = 3.5f;
    float _noteLength = 0.6f;
    float _pauseLength = 1.0f;
    float _soundLength = 2.0f;
    float _soundPauseLength = 1.0f;
    float _afterMovablePauseLength = 0.5f;
    std::vector<Slot> _slots;
    std::string _notation;

    // Rebuilds every compiled field from the authored ones. Lines that cannot be read are
    // dropped silently; the rest still compiles.
    void InitForGame();

    float speed() const { return _speed; }
    float noteLength() const { return _noteLength; }
    float pauseLength() const { return _pauseLength; }
    float soundLength() const { return _soundLength; }
    float soundPauseLength() const { return _soundPauseLength; }
    float afterMovablePauseLength() const { return _afterMovablePauseLength; }
    const std::vector<Mark>& notation() const { return _compiledNotation; }
    const std::vector<Level>& levels() const { return _compiledLevels; }
    std::uint32_t lowestToneMidi() const { return _lowestToneMidi; }
    std::uint32_t highestToneMidi() const { return _highestToneMidi; }
    std::int32_t bonusCount() const { return _bonusCount; }
    // Empty when the compiled level can be played: it has lanes, each lane is a range of MIDI
    // notes holding its own note, every obstacle and bonus can be sung on the lane it scrolls on,
    // its settings lie inside kSettings, no obstacle or hint lasts longer than kLongestNoteSeconds,
    // no pause longer than kLongestPauseSeconds, and the whole level at most kLongestLevelSeconds.
    std::vector<Fault> Faults() const;
    // The lane an item of this note scrolls on: the first lane with that note, else the top one.
    std::size_t LaneOf(std::uint32_t midi) const;

    // MIDI number of a note such as "C4", "C#4", "B-1" or "C" (octave -1); -1 when it is not a note.
    static std::int32_t NoteMidi(std::string_view rawNote);
    std::int32_t NoteToMidi(std::string_view rawNote) const { return NoteMidi(rawNote); }

    // Reads a note followed by optional "*" into mark.midi and mark.length (1 + stars);
    // false when the note is not one of 0..127.
    static bool ParseObstacle(Mark& mark, std::string_view line);

    // Number of consecutive characters c at the end of line.
    static std::uint32_t GetAdditionalLengthFromCharacter(std::string_view line, char c);

    // Reads the octave part of a note: a decimal 32-bit integer with an optional sign and blanks
    // around it. Shared with the level checker so that both read notes identically.
    static bool ParseOctave(std::string_view text, std::int32_t& octave);

    // The comment-free, trimmed text of a notation line ("" when nothing is left).
    static std::string_view CleanLine(std::string_view line);

private:
    std::vector<Mark> _compiledNotation;
    std::vector<Level> _compiledLevels;
    std::uint32_t _lowestToneMidi = 127;
    std::uint32_t _highestToneMidi = 0;
    std::int32_t _bonusCount = 0;
};

}  // namespace puffkin
