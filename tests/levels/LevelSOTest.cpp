/*
 * Checks how LevelSO turns the text of a level into marks, lanes, a tone range and a bonus count,
 * and what it then reports as unplayable. A level gets its text and any slots first, then
 * InitForGame compiles them, and only after that do the tests read the results. A line that cannot
 * be read is dropped without an error, while a level that compiles but cannot be played shows up
 * only when Faults is asked. The tests share no state, since each builds its own levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "levels/LevelSO.h"

namespace puffkin {
namespace {

using MT = LevelSO::MarkType;

// Without slots the lanes are derived from the notes, one for each sung pitch; with slots, the
// slots become the lanes. Both fields must be set before InitForGame, which does the compiling.
LevelSO Compile(const std::string& notation, std::vector<LevelSO::Slot> slots = {}) {
    LevelSO level;
    level._notation = notation;
    level._slots = std::move(slots);
    level.InitForGame();
    return level;
}

LevelSO::Mark M(MT type, std::uint32_t midi, std::uint32_t length) { return {type, midi, length, ""}; }

TEST(LevelSO, WorkedExample) {
    // Ten lines give nine marks, because the comment line leaves none. Each star adds one to a
    // length of 1, so E4** has length 3, while a plain pause counts its dashes, so -- has length
    // 2.
    const LevelSO level = Compile("; opening hints\n%C4\n%E4*\n%-\nC4\nE4**   ; held E\n-\n|G4\n+E4\n--\n");
    const std::vector<LevelSO::Mark> expected = {
        M(MT::Sound, 60, 1),           M(MT::Sound, 64, 2),    M(MT::SoundPause, 0, 1),
        M(MT::Obstacle, 60, 1),        M(MT::Obstacle, 64, 3), M(MT::Pause, 0, 1),
        M(MT::MovableObstacle, 67, 1), M(MT::Bonus, 64, 1),    M(MT::Pause, 0, 2)};
    EXPECT_EQ(level.notation(), expected);
    // Each lane holds its note, its start and its end, one semitone to either side for automatic
    // lanes: C4 gives 60, 59, 61. The bonus on E4 shares the lane the obstacle already has.
    const std::vector<LevelSO::Level> lanes = {{60, 59, 61}, {64, 63, 65}, {67, 66, 68}};
    EXPECT_EQ(level.levels(), lanes);
    EXPECT_EQ(level.lowestToneMidi(), 60u);
    EXPECT_EQ(level.highestToneMidi(), 67u);
    EXPECT_EQ(level.bonusCount(), 1);
}

// When kept is false the test reads only the line itself, so the type, midi and length of such a
// row are placeholders.
struct LineCase {
    const char* line;
    bool kept;
    MT type;
    std::uint32_t midi;
    std::uint32_t length;
};

TEST(LevelSO, SingleLines) {
    // Near twins show where the rules part. Stars lengthen C4** to 3 but leave |C4** at 1, and
    // they make +C4* invalid. A hint pause grows with stars, not dashes, so %-- stays at 1. G9 is
    // 127, the top of the MIDI range, so G#9 is dropped.
    const LineCase cases[] = {
        {"C4 ; comment", true, MT::Obstacle, 60, 1},
        {"C4**", true, MT::Obstacle, 60, 3},
        {"|C4**", true, MT::MovableObstacle, 60, 1},
        {"---", true, MT::Pause, 0, 3},
        {"%-", true, MT::SoundPause, 0, 1},
        {"*-", true, MT::SoundPause, 0, 1},
        {"%-**", true, MT::SoundPause, 0, 3},
        {"%--", true, MT::SoundPause, 0, 1},
        {"%E4*", true, MT::Sound, 64, 2},
        {"*E4", true, MT::Sound, 64, 1},
        {"C", true, MT::Obstacle, 0, 1},
        {"  A#3\r", true, MT::Obstacle, 58, 1},
        {"B-1", true, MT::Obstacle, 11, 1},
        {"G9", true, MT::Obstacle, 127, 1},
        {"+G9", true, MT::Bonus, 127, 1},
        {"+C4*", false, MT::Bonus, 0, 0},
        {"C#", false, MT::Obstacle, 0, 0},
        {"c4", false, MT::Obstacle, 0, 0},
        {"Db4", false, MT::Obstacle, 0, 0},
        {"H4", false, MT::Obstacle, 0, 0},
        {"C10", false, MT::Obstacle, 0, 0},
        {"G#9", false, MT::Obstacle, 0, 0},
        {"**C4", false, MT::Obstacle, 0, 0},
        {"E#4", false, MT::Obstacle, 0, 0},
        {"%", false, MT::Obstacle, 0, 0},
        {"|", false, MT::Obstacle, 0, 0},
        {"+", false, MT::Obstacle, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LevelSO level = Compile(c.line);
        if (!c.kept) {
            EXPECT_TRUE(level.notation().empty());
            EXPECT_EQ(level.bonusCount(), 0);
            continue;
        }
        // Stops the test here if the count is wrong, because the next line would otherwise index
        // an empty list.
        ASSERT_EQ(level.notation().size(), 1u);
        EXPECT_EQ(level.notation()[0], M(c.type, c.midi, c.length));
        EXPECT_EQ(level.bonusCount(), c.type == MT::Bonus ? 1 : 0);
    }
}

TEST(LevelSO, NoteSyntax) {
    // The number is (octave + 1) * 12 plus the semitone within the octave: C4 is 5 * 12 + 0 = 60,
    // and B-1 is 0 * 12 + 11 = 11. Without an octave only the semitone remains, so D is 2.
    EXPECT_EQ(LevelSO::NoteMidi("C4"), 60);
    EXPECT_EQ(LevelSO::NoteMidi("C#4"), 61);
    EXPECT_EQ(LevelSO::NoteMidi("A4"), 69);
    EXPECT_EQ(LevelSO::NoteMidi("B-1"), 11);
    EXPECT_EQ(LevelSO::NoteMidi("G9"), 127);
    EXPECT_EQ(LevelSO::NoteMidi("G#9"), 128);  // a note, but no mark accepts it
    EXPECT_EQ(LevelSO::NoteMidi("C +4"), 60);  // blanks and a sign around the octave
    EXPECT_EQ(LevelSO::NoteMidi("D"), 2);
    EXPECT_EQ(LevelSO::NoteMidi(""), -1);
    EXPECT_EQ(LevelSO::NoteMidi("C-2"), -1);
    EXPECT_EQ(LevelSO::NoteMidi("C4x"), -1);
    // An octave too large for an int must be refused, not wrapped round into some valid note.
    EXPECT_EQ(LevelSO::NoteMidi("C99999999999"), -1);
    EXPECT_EQ(LevelSO::NoteMidi("#4"), -1);
    LevelSO level;
    EXPECT_EQ(level.NoteToMidi("F#3"), 54);
    EXPECT_EQ(LevelSO::GetAdditionalLengthFromCharacter("", '*'), 0u);
    // The text holds three stars, but only the two after the last other character count.
    EXPECT_EQ(LevelSO::GetAdditionalLengthFromCharacter("C4*a**", '*'), 2u);
}

TEST(LevelSO, EmptyOrCommentOnlyNotation) {
    for (const char* text : {"", "; only a comment\n\n   \n;another"}) {
        const LevelSO level = Compile(text);
        EXPECT_TRUE(level.notation().empty());
        EXPECT_TRUE(level.levels().empty());
        // With no sung note the range is inverted, lowest 127 and highest 0, so code that uses it
        // must not assume lowest <= highest.
        EXPECT_EQ(level.lowestToneMidi(), 127u);
        EXPECT_EQ(level.highestToneMidi(), 0u);
        EXPECT_EQ(level.bonusCount(), 0);
    }
}

TEST(LevelSO, AutomaticLanesAreSharedAndSorted) {
    // Starts high; hints make no lanes; a repeated pitch shares its lane.
    const LevelSO level = Compile("G4\n%A5\nE4\nG4\n+C4\n|E4\n");
    const std::vector<LevelSO::Level> lanes = {{60, 59, 61}, {64, 63, 65}, {67, 66, 68}};
    EXPECT_EQ(level.levels(), lanes);
    EXPECT_EQ(level.lowestToneMidi(), 60u);
    // The hint A5 is 81, so a highest tone of 67 shows that hints stay out of the range as well as
    // out of the lanes.
    EXPECT_EQ(level.highestToneMidi(), 67u);
}

TEST(LevelSO, AutomaticLanesAtTheEndsOfTheMidiRangeStayNotes) {
    const LevelSO level = Compile("C-1\nG9\n");
    // The neighbours are held within 0 to 127. One below 0 would become a huge number in an
    // unsigned field and no longer be a note.
    const std::vector<LevelSO::Level> lanes = {{0, 0, 1}, {127, 126, 127}};
    EXPECT_EQ(level.levels(), lanes);
    EXPECT_TRUE(level.Faults().empty());
}

// What the compiler keeps but the game cannot play; the loader refuses such levels.
TEST(LevelSO, FaultsOfAPlayableLookingLevel) {
    struct Case {
        const char* what;
        std::string notation;
        std::vector<LevelSO::Slot> slots;
        float noteLength;
        // Index of the lane or mark at fault, counted from 0; -1 where the fault belongs to no
        // single one. In "E4\nC4\n" with a slot for E4 alone, the fault is at mark 1.
        std::int32_t lane, mark;
        const char* reason;
    };
    // One star more than the accepted row with 49 stars, whose 50 x 0.6 s is exactly 30 s: the
    // limit itself is still allowed.
    const std::string longNote = "C4" + std::string(50, '*') + "\n";  // 51 x 0.6 s
    const Case cases[] = {
        {"playable", "C4\n%E4\n+E4\n", {}, 0.6f, -1, -1, ""},
        {"held 30 s", "C4" + std::string(49, '*') + "\n", {}, 0.6f, -1, -1, ""},
        {"only hints and pauses", "%C4\n-\n", {}, 0.6f, -1, -1, "has no lanes"},
        {"start above end", "C4\n", {{"C4", "D4", "B3"}}, 0.6f, 0, -1, "start is above its end"},
        {"note outside its lane", "C4\n", {{"C4", "D4", "E4"}}, 0.6f, 0, -1, "outside its own range"},
        {"slot not a note", "C4\n", {{"x", "B3", "C#4"}}, 0.6f, 0, -1, "must be notes"},
        {"note without a lane", "E4\nC4\n", {{"E4", "D#4", "F4"}}, 0.6f, -1, 1, "no lane of its own"},
        {"a bonus without a lane", "E4\n+C4\n", {{"E4", "D#4", "F4"}}, 0.6f, -1, 1, "no lane of its own"},
        {"held 30.6 s", longNote, {}, 0.6f, -1, 0, "lasts 30 s"},
        {"60 s", "C4*****\n", {}, 10.0f, -1, 0, "lasts 60 s"},
        {"a rest of 61 s", "C4\n" + std::string(61, '-') + "\n", {}, 0.6f, -1, 1, "the pause lasts 61 s"},
        {"notes of nothing", "C4\n", {}, 1e-7f, -1, -1, "noteLength is 1e-07; it must be from 0.05 to 10 s"},
        {"notes of infinity", "C4\n", {}, INFINITY, -1, -1, "noteLength is inf"},
        {"an hour and a minute",
         "C4\n" +
             [] {
                 std::string s;
                 // A pause of 60 dashes lasts 60 s and is allowed by itself, so only the sum is at
                 // fault: 61 x 60 s is 3660 s, past the hour even before the note.
                 for (int i = 0; i < 61; ++i) s += std::string(60, '-') + "\n";
                 return s;
             }(),
         {},
         0.6f,
         -1,
         -1,
         "lasts over 60 minutes"},
        {"a hint that long", "%C4" + std::string(20, '*') + "\nC4\n", {}, 0.6f, -1, 0, "no one holds"},
    };
    for (const Case& c : cases) {
        LevelSO level;
        level._notation = c.notation;
        level._slots = c.slots;
        level._noteLength = c.noteLength;
        level.InitForGame();
        const auto faults = level.Faults();
        if (std::string(c.reason).empty()) {
            // The message is evaluated only when the check fails, so front() is never called on an
            // empty list.
            EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front().reason;
            continue;
        }
        // Exactly one fault is expected, so a new rule in Faults that also catches one of these
        // rows will fail here.
        ASSERT_EQ(faults.size(), 1u) << c.what;
        EXPECT_EQ(faults[0].lane, c.lane) << c.what;
        EXPECT_EQ(faults[0].mark, c.mark) << c.what;
        EXPECT_NE(faults[0].reason.find(c.reason), std::string::npos) << c.what << ": " << faults[0].reason;
    }
}

TEST(LevelSO, SlotsAreTheLanesAsWritten) {
    // The third slot is broken on purpose. The -1 that stands for "not a note" reads as 0xFFFFFFFF
    // in an unsigned field, and the slot keeps its place in the list.
    const LevelSO level = Compile("C4\nE4\nA4\n", {{"C4", "B3", "C#4"}, {"E4", "D#4", "F4"}, {"x", "G4", "H4"}});
    ASSERT_EQ(level.levels().size(), 3u);
    EXPECT_EQ(level.levels()[0], (LevelSO::Level{60, 59, 61}));
    EXPECT_EQ(level.levels()[1], (LevelSO::Level{64, 63, 65}));
    // A slot string that is not a note matches no sung note.
    EXPECT_EQ(level.levels()[2], (LevelSO::Level{0xFFFFFFFFu, 67, 0xFFFFFFFFu}));
    EXPECT_EQ(level.notation().size(), 3u);  // A4 has no slot but still compiles
}

TEST(LevelSO, CompilingTwiceGivesTheSame) {
    LevelSO level;
    level._notation = "C4\n+D4\n%E4\nG4**\n+C4\n";
    level.InitForGame();
    // auto without a reference makes copies here, so the second compile is compared with the first
    // and not with itself.
    const auto marks = level.notation();
    const auto lanes = level.levels();
    const auto low = level.lowestToneMidi(), high = level.highestToneMidi();
    level.InitForGame();
    EXPECT_EQ(level.notation(), marks);
    EXPECT_EQ(level.levels(), lanes);
    EXPECT_EQ(level.lowestToneMidi(), low);
    EXPECT_EQ(level.highestToneMidi(), high);
    // The notation has two bonuses; a count carried over from the first compile would give 4.
    EXPECT_EQ(level.bonusCount(), 2);
}

}  // namespace
}  // namespace puffkin
