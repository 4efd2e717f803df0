#pragma once
// Authoring checks over compiled levels: what the compiler silently drops (and why), the playing
// time under the scheduler's timing rules, and passages the Puffkin cannot swim in time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "levels/ContentLoader.h"
#include "levels/LevelSO.h"

namespace puffkin {

// The screen and avatar the passages are measured on.
struct CheckGeometry {
    float screenHeight = 10.0f;          // H, world units
    float aspect = 16.0f / 9.0f;         // W / H
    float relativeVerticalPadding = SceneSettings{}.relativeVerticalPadding;
    float moveSpeed = 10.0f;             // the Puffkin's vertical swimming speed
    float playPositionOfWidth = -0.25f;  // the avatar's x as a fraction of W
    float rampDuration = 1.0f;           // the scroll speed eases in over this long at the start
    float bonusWidth = 0.6f;             // the bonus picture's width

    float width() const { return screenHeight * aspect; }
};

// One non-blank notation line as the compiler reads it.
struct NotationLine {
    int index = 0;              // 0-based line number inside the notation text
    std::string text;           // the line as written
    bool kept = false;
    LevelSO::Mark mark;         // when kept
    std::string reason;         // when dropped
    bool aboveTopNote = false;  // dropped for a note above G9: the loader refuses the level
    std::string warning;        // kept, but probably not what the author meant
};

// Re-reads the notation line by line with the compiler's rules, explaining every dropped line.
std::vector<NotationLine> ExplainNotation(std::string_view notation);

// Why a note text is not a note of 0..127 ("" when it is one).
std::string ExplainNote(std::string_view note);

// "C4", "F#3"; "none" for a value that is no MIDI note.
std::string MidiName(std::uint32_t midi);

struct DroppedLine {
    int line = 0;  // file line (or notation line + 1 when the file line is unknown)
    std::string text;
    std::string reason;
};

struct ImpossiblePassage {
    int fromLine = 0, toLine = 0;
    std::string fromText, toText;
    int fromLane = 0, toLane = 0;
    float distance = 0;   // world units between the two lane centres
    float available = 0;  // seconds between leaving the first and reaching the second
    float needed = 0;     // seconds the Puffkin needs: the voice's way to the steering, the swim, the clearance
    bool overlapping = false;  // the second lane's note lies in the first lane's range
};

struct LevelReport {
    std::string file;
    std::string songId;       // "" for the tutorial or a lone level file
    std::string songName;
    std::string difficulty;   // "Kids", "Normal", "Maestro" or "Tutorial"
    std::size_t marks = 0;
    std::vector<LevelSO::Level> lanes;
    std::uint32_t lowestTone = 127, highestTone = 0;
    std::int32_t bonusCount = 0;
    double playingTime = 0;   // seconds from the start until the last obstacle or bonus has passed
    std::vector<DroppedLine> dropped;
    std::vector<ImpossiblePassage> impossible;
    std::vector<std::string> warnings;

    bool failed() const { return !dropped.empty() || !impossible.empty(); }
};

// Checks one level, compiling it first.
LevelReport CheckLevel(LevelSO& level, const LevelSource& source, const CheckGeometry& geometry);

// Seconds from the start of the level until every mark is handled and the last obstacle or
// bonus has passed the avatar.
double PlayingTime(const LevelSO& compiled, const CheckGeometry& geometry);

struct CheckRun {
    std::vector<LevelReport> levels;
    std::vector<std::string> errors;    // unreadable or broken content
    std::vector<std::string> warnings;
};

std::string FormatText(const CheckRun& run);
std::string FormatJson(const CheckRun& run);

}  // namespace puffkin
