#include <gtest/gtest.h>

#include "levels/LevelChecker.h"

namespace puffkin {
namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

LevelReport Check(LevelSO& level, float padding = 0.1f, int notationLine = 0) {
    CheckGeometry g;
    g.relativeVerticalPadding = padding;
    LevelSource source;
    source.file = "test.toml";
    source.notationLine = notationLine;
    return CheckLevel(level, source, g);
}

TEST(LevelChecker, ExplainsEveryDroppedLine) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"+C4*", "bonus line: a bonus takes no stars"},
        {"C#", "no octave after \"C#\""},
        {"c4", "\"c\" is lower case"},
        {"Db4", "flats are not written; \"Db\" is \"C#\""},
        {"H4", "H is not a note name; write B"},
        {"C10", "the octave 10 is outside -1 to 9"},
        {"G#9", "MIDI 128, above the highest note G9"},
        {"**C4", "hint line: the stars that lengthen a note go after it"},
        {"%X4*", "hint line: \"X\" is not a note name"},
        {"|", "movable obstacle line: no note is written"},
        {"C4x", "the octave \"4x\" is not a number"},
        {"E#4", "\"E#\" is not written; use F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LevelSO level;
        level._notation = std::string("; first\nC4\n") + c.line + "   ; why\nD4\n";
        const LevelReport report = Check(level, 0.1f, 20);
        ASSERT_EQ(report.dropped.size(), 1u);
        EXPECT_EQ(report.dropped[0].line, 22);  // file line of the notation's third line
        EXPECT_EQ(report.dropped[0].text, std::string(c.line) + "   ; why");
        EXPECT_TRUE(Contains(report.dropped[0].reason, c.reason)) << report.dropped[0].reason;
        EXPECT_EQ(report.marks, 2u);
        EXPECT_TRUE(report.failed());
        for (const auto& w : report.warnings) EXPECT_FALSE(Contains(w, "differently")) << w;
    }
}

TEST(LevelChecker, KeptLinesMatchTheCompiler) {
    LevelSO level;
    level._notation = "; worked\n%C4\n%E4*\n%-\nC4\nE4**\n-\n|G4\n+E4\n--\n%-**\n*E4\nC\n-x\n";
    const LevelReport report = Check(level);
    EXPECT_TRUE(report.dropped.empty());
    for (const auto& w : report.warnings) EXPECT_FALSE(Contains(w, "differently")) << w;
    // Suspicious but kept lines are pointed out.
    bool octaveWarned = false, pauseWarned = false;
    for (const auto& w : report.warnings) {
        octaveWarned |= Contains(w, "\"C\" without an octave is C-1");
        pauseWarned |= Contains(w, "lasts 0");
    }
    EXPECT_TRUE(octaveWarned);
    EXPECT_TRUE(pauseWarned);
    EXPECT_EQ(report.marks, 13u);
}

TEST(LevelChecker, PlayingTimeFollowsTheScheduler) {
    const CheckGeometry g;  // 16:9, 10 units high: the avatar is 3/4 of the width from the right edge
    const double toAvatar = g.width() * 0.75 / 3.5;
    LevelSO level;
    level._notation = "%C4\n%E4*\n%-\nC4\nE4**\n-\n|G4\n+E4\n--\n";
    level.InitForGame();
    // Marks end at 17.7 s; the bonus handled at 14.7 s passes the avatar later.
    EXPECT_NEAR(PlayingTime(level, g), 14.7 + toAvatar + g.bonusWidth / 3.5, 1e-4);

    // An obstacle right before a hint waits for the travel pause instead of pauseLength.
    level._notation = "C4\n%E4\n";
    level.InitForGame();
    EXPECT_NEAR(PlayingTime(level, g), 1.0 + 0.6 + toAvatar + 2.1, 1e-4);

    level._notation = "";
    level.InitForGame();
    EXPECT_NEAR(PlayingTime(level, g), 1.0, 1e-9);
}

TEST(LevelChecker, ImpossiblePassages) {
    // Two lanes 4 units apart (padding 0.1), speed 3.5. The Puffkin needs the voice's way to the
    // steering and a safety margin (0.4 s), the swim (0.4 s) and the clearance of the spikes and
    // its own body (0.73 units at 3.5 units/s): about 1.01 s from one block to the next.
    const float needed = 0.4f + 0.4f + 0.73f / 3.5f;
    struct Case {
        const char* what;
        const char* notation;
        float pauseLength;
        float afterMovable;
        bool impossible;
    };
    const Case cases[] = {
        {"enough time", "--\nC4\nC5\n", 1.1f, 0.5f, false},
        {"too little time", "--\nC4\nC5\n", 0.9f, 0.5f, true},
        {"a rest gives the time", "--\nC4\n-\nC5\n", 0.6f, 0.5f, false},
        {"same lane needs no time", "-----\nC4\nC4\n-\n-\n-\nC5\nC5\n", 0.3f, 0.5f, false},
        {"to a bonus", "--\nC4\n+C5\n", 0.9f, 0.5f, true},
        // The bonus is passed only once its picture has gone by.
        {"from a bonus", "--\n+C4\nC5\n", 1.1f, 0.5f, true},
        // Once inside a movable obstacle its gap follows the singer: its width counts as travel time.
        {"movable obstacle", "--\n|C4\nC5\n", 1.1f, 0.5f, false},
        {"fixed obstacle with the same timing", "--\nC4\nC5\n", 0.5f, 0.5f, true},
        {"into a movable obstacle", "--\nC4\n|C5\n", 0.9f, 0.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelSO level;
        level._notation = c.notation;
        level._pauseLength = c.pauseLength;
        level._afterMovablePauseLength = c.afterMovable;
        const LevelReport report = Check(level);
        EXPECT_EQ(!report.impossible.empty(), c.impossible);
        EXPECT_EQ(report.failed(), c.impossible);
        if (!report.impossible.empty()) {
            const auto& p = report.impossible[0];
            EXPECT_NEAR(p.distance, 4.0f, 1e-4f);
            EXPECT_NEAR(p.needed, needed, 1e-4f);
            EXPECT_LT(p.available, p.needed);
            EXPECT_NE(p.fromLane, p.toLane);
            EXPECT_FALSE(p.overlapping);
        }
    }

    // Items handled while the speed still eases in arrive closer together: eight lanes 1 unit
    // apart, a step of one lane needs 0.71 s, and 0.72 s pass only at full speed.
    const char* scale = "C4\nD4\n-----\nE4\n-----\nF4\n-----\nG4\n-----\nA4\n-----\nB4\n-----\nC5\n";
    LevelSO level;
    level._pauseLength = 0.72f;
    level._notation = scale;
    const LevelReport during = Check(level);
    ASSERT_EQ(during.impossible.size(), 1u);
    EXPECT_EQ(during.impossible[0].toText, "D4");
    level._notation = std::string("--\n") + scale;
    EXPECT_TRUE(Check(level).impossible.empty());
}

TEST(LevelChecker, OverlappingNeighbourLanes) {
    // E4 and F4 with automatic lanes: F4 is the upper edge of E4's lane, so the Puffkin moves on
    // only once the steering has turned from the passed gap to the next one (a third of a second
    // at 3.5 units/s, then one more pitch event).
    LevelSO level;
    level._notation = "--\nE4\nF4\nE4\n";
    level._pauseLength = 1.1f;
    LevelReport report = Check(level);
    ASSERT_EQ(report.impossible.size(), 2u);
    EXPECT_TRUE(report.impossible[0].overlapping);
    const float swim = 4.0f / 10.0f + 0.73f / 3.5f;
    EXPECT_NEAR(report.impossible[0].needed, 1.0f / 3.5f + 0.18f + swim + 0.1f, 1e-4f);
    bool warned = false;
    for (const auto& w : report.warnings) warned |= Contains(w, "lies in the range of lane 0") && Contains(w, "slots");
    EXPECT_TRUE(warned);

    // Slots that do not overlap: the same level is only as hard as two notes a tone apart.
    level._slots = {{"E4", "D#4", "E4"}, {"F4", "F4", "F#4"}};
    report = Check(level);
    EXPECT_TRUE(report.impossible.empty());
}

TEST(LevelChecker, JsonAndTextReports) {
    LevelSO level;
    level._notation = "C4\nDb4\n+E4\n";
    CheckRun run;
    run.levels.push_back(Check(level));
    run.levels.back().songId = "s\"q";
    run.levels.back().difficulty = "Kids";
    run.errors.push_back("broken.toml:3:1: oops");
    const std::string json = FormatJson(run);
    EXPECT_TRUE(Contains(json, "\"song\": \"s\\\"q\"")) << json;
    EXPECT_TRUE(Contains(json, "\"dropped\": [{\"line\": 2, \"text\": \"Db4\"")) << json;
    EXPECT_TRUE(Contains(json, "\"lanes\": [{\"note\": 60, \"name\": \"C4\", \"start\": 59, \"end\": 61}")) << json;
    EXPECT_TRUE(Contains(json, "\"errors\": [\"broken.toml:3:1: oops\"]")) << json;
    const std::string text = FormatText(run);
    EXPECT_TRUE(Contains(text, "FAIL s\"q Kids")) << text;
    EXPECT_TRUE(Contains(text, "lanes 2: C4 E4")) << text;
    EXPECT_TRUE(Contains(text, "dropped line 2 \"Db4\"")) << text;
}

}  // namespace
}  // namespace puffkin
