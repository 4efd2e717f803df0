#pragma once
// Authoring checks over compiled levels: what the compiler silently drops (and why), the playing
// time under the scheduler's timing rules, and passages a person cannot sing in time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "levels/ContentLoader.h"
#include "levels/LevelSO.h"
#include "levels/LevelTiming.h"
#include "levels/PassageRule.h"

namespace puffkin {

// One non-blank notation line as the compiler reads it.
struct NotationLine {
    int index = 0;     // 0-based line number inside the notation text
    std::string text;  // the line as written, or its Excerpt when long
    bool kept = false;
    LevelSO::Mark mark;         // when kept
    std::string reason;         // when dropped
    bool aboveTopNote = false;  // dropped for a note above G9: the loader refuses the level
    std::string warning;        // kept, but probably not what the author meant
};

// The start of a long line for a message, cut at a character and marked with "..."; a short
// line whole. A 100 KB line of dashes is not repeated in full.
std::string Excerpt(std::string_view line, std::size_t maxBytes = 40);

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

// A passage a singer at the level's pace cannot make (see levels/PassageRule.h).
struct ImpossiblePassage {
    int fromLine = 0, toLine = 0;  // fromLane -1: from the start of the level
    std::string fromText, toText;
    int fromLane = 0, toLane = 0;
    double time = 0;      // s from the start: when the fish leaves the first gap
    float distance = 0;   // world units between the two heights
    float available = 0;  // s between leaving the first and reaching the second, or the lead after a rest
    float needed = 0;     // s the singer needs: reaction, the tracker's settling, the swim, the margin
    bool afterRest = false;
    float missing() const { return needed - available; }
};

struct LevelReport {
    std::string file;
    std::string songId;  // "" for the tutorial or a lone level file
    std::string songName;
    std::string difficulty;  // "Kids", "Normal", "Maestro" or "Tutorial"
    std::size_t marks = 0;
    std::vector<LevelSO::Level> lanes;
    std::uint32_t lowestTone = 127, highestTone = 0;
    std::int32_t bonusCount = 0;
    float speed = 0;         // scroll speed, world units per second
    double playingTime = 0;  // seconds from the start until the last obstacle or bonus has passed
    std::vector<DroppedLine> dropped;
    std::vector<ImpossiblePassage> impossible;
    std::vector<std::string> warnings;
    LevelDemand demand;    // lane changes and the tightest passage, at a careful singer's pace
    double entryLead = 0;  // s: the latest start of a phrase after a rest the level allows
    int tightestLine = 0;

    bool failed() const { return !dropped.empty() || !impossible.empty(); }
};

// Checks one level, compiling it first; its passages are timed for the difficulty's singer.
LevelReport CheckLevel(LevelSO& level, const LevelSource& source, const LevelGeometry& geometry,
                       LevelContainerSO::Difficulty difficulty);

struct CheckRun {
    std::vector<LevelReport> levels;
    std::vector<std::string> errors;  // unreadable or broken content
    std::vector<std::string> warnings;
};

std::string FormatText(const CheckRun& run);
std::string FormatJson(const CheckRun& run);

}  // namespace puffkin
