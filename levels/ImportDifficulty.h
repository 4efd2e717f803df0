#pragma once
// Making one difficulty of an imported song: the lanes from the melody's notes, the merging Kids
// asks for, and the notation with its hints, bonuses and movable obstacles at the difficulty's pace.
#include <array>
#include <string>
#include <vector>

#include "levels/ImportParts.h"
#include "levels/LevelSO.h"
#include "levels/LevelTiming.h"

namespace puffkin {

// What one difficulty of an imported song came to, and what the importer changed in it.
struct ImportedLevel {
    std::string difficulty;  // "Kids", "Normal", "Maestro"
    int obstacles = 0;
    int lanes = 0;
    int bonuses = 0;
    int movables = 0;
    double playingTime = 0;  // seconds
    double laneChangesPerMinute = 0;
    int pausesLengthened = 0;
    double secondsAdded = 0;  // by lengthened pauses
    int notesMerged = 0;
    int restsShortened = 0;  // phrases after a rest sung on from the note before
    int leadIns = 0;         // notes added before a phrase that starts out of reach
    int notesHeld = 0;       // notes held on through a short rest before a phrase that starts far away
};

namespace songimport {

// No one holds a note longer in one breath; a longer one is cut and the rest of it is silence.
inline constexpr double kLongestHeld = 12.0;
// A hint's note sounds at most this long.
inline constexpr double kLongestHint = 1.5;

enum class Hints { EveryPhrase, FirstPhrase, Opening };

// How a difficulty plays: the level's settings and what the importer does with the melody.
struct Style {
    const char* name;
    const char* table;
    float speed, noteLength, pauseLength, soundLength, soundPauseLength, afterMovable;
    double stretch;     // seconds of the level per second of the file
    double keep;        // the share of the melody's notes sung; the shortest of the others are merged
    bool mergeRepeats;  // the same note again becomes one longer note
    Hints hints;
    int bonusEveryPhrases;  // a bonus in every n-th phrase
    int maxBonuses;
    bool movables;
};

// The pauses are those of the built-in songs: long enough for a reaction, the tracker's settling
// and a short swim at each difficulty's pace.
inline constexpr Style kStyles[3] = {
    {"Kids", "kids", 2.5f, 0.3f, 1.5f, 0.35f, 0.5f, 1.5f, 1.5, 0.5, true, Hints::EveryPhrase, 3, 3, false},
    {"Normal", "normal", 3.5f, 0.2f, 1.4f, 0.3f, 0.5f, 1.4f, 1.0, 0.8, false, Hints::FirstPhrase, 2, 4, false},
    {"Maestro", "maestro", 4.5f, 0.16f, 1.05f, 0.25f, 0.5f, 1.05f, 0.85, 1.0, false, Hints::Opening, 1, 8, true},
};

// The lanes: one for each note of the melody and one more a whole tone beyond each end, so that
// the swims between the melody's own notes stay short. Each lane takes the sung notes nearest to
// it and no two lanes share one, so the fish moves on as soon as the next note is heard.

struct Built {
    std::vector<LevelSO::Slot> slots;
    std::vector<std::string> lines;  // notation lines; index = line in the text
    std::vector<int> noteLine;       // not used by the checker; kept for bonus placement
    int bonuses = 0, movables = 0, obstacles = 0;
    int shortened = 0;  // notes cut to the longest a singer holds
};

std::string NoteName(int midi);
// A mark: its kind character (or none), the note, and a star for every unit beyond the first.
std::string MarkLine(const char* kind, const std::string& note, int length = 1);
std::string Join(const std::vector<std::string>& lines);

// The lanes: one for each note of the melody and one more a whole tone beyond each end, and up
// to kMostExtraLanes more beyond one end where that brings the first note's lane nearer to where
// the fish waits at the start (`g.startY`).
inline constexpr int kMostExtraLanes = 3;
std::vector<LevelSO::Slot> MakeSlots(const std::vector<Phrase>& phrases, const LevelGeometry& g);
// Keeps `keep` of the notes: repeated notes merged first when asked, then the shortest notes join
// the note before them (the first of a phrase the next one). With `leapsFirst`, a note the line
// leaps to and back from (a pedal or a neighbour a fourth or more away) goes before any other:
// those leaps are the swims that need added pauses, and the line keeps its steps. Returns how
// many went.
inline constexpr int kLeapSemitones = 5;
int MergeNotes(std::vector<Phrase>& phrases, double keep, bool repeats, bool leapsFirst = false);
Built BuildNotation(const std::vector<Phrase>& phrases, const Style& style, const LevelGeometry& g);
LevelSO MakeLevel(const Style& style, const std::vector<LevelSO::Slot>& slots, const std::string& notation);

// The grading every import holds: Kids < Normal < Maestro in obstacles and in lane changes a
// minute, Kids with at least kKidsLeastObstacles and no busier than the busiest built-in Kids
// level, Maestro no shorter than Normal beyond what its speed explains, and in every level the
// pauses the repairs add under kMostAddedShare of the level's own time (a song that is mostly
// waiting is not the music). "" when it holds, else what fails.
inline constexpr int kKidsLeastObstacles = 8;
inline constexpr double kMostAddedShare = 0.25;
inline constexpr double kKidsMostLaneChangesPerMinute = 13.78;  // deck-the-halls, Kids
std::string GradeLevels(const std::array<ImportedLevel, 3>& levels, double musicSeconds);
// The repairs' pauses against the rest of the level's time: under kMostAddedShare.
bool FewAddedPauses(const ImportedLevel& level);

}  // namespace songimport
}  // namespace puffkin
