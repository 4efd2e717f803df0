#include <gtest/gtest.h>

#include "levels/LevelChecker.h"
#include "levels/PassageRule.h"
#include "platform/system/Json.h"

namespace puffkin {
namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

LevelReport Check(LevelSO& level, float padding = 0.1f, int notationLine = 0,
                  LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Normal) {
    LevelGeometry g;
    g.SetPadding(padding);
    LevelSource source;
    source.file = "test.toml";
    source.notationLine = notationLine;
    return CheckLevel(level, source, g, difficulty);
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
    const LevelGeometry g;  // 16:9, 10 units high: the avatar is 3/4 of the width from the right edge
    const double toAvatar = g.screenWidth * 0.75 / 3.5;
    const double frames = 2.0 / kFrameRate;  // handled in the frame after, seen at the frame's end
    LevelSO level;
    level._notation = "%C4\n%E4*\n%-\nC4\nE4**\n-\n|G4\n+E4\n--\n";
    level.InitForGame();
    // Marks end at 17.7 s; the bonus handled at 14.7 s passes the avatar later.
    EXPECT_NEAR(PlayingTime(level, g), 14.7 + toAvatar + g.bonusWidth / 3.5, frames);

    // An obstacle right before a hint waits for the travel pause instead of pauseLength.
    level._notation = "C4\n%E4\n";
    level.InitForGame();
    EXPECT_NEAR(PlayingTime(level, g), 1.0 + 0.6 + toAvatar + 2.1, frames);

    level._notation = "";
    level.InitForGame();
    EXPECT_NEAR(PlayingTime(level, g), 1.0, frames);
}

TEST(LevelChecker, PassagesASingerCannotMake) {
    // Two lanes 4 units apart (padding 0.1), speed 3.5, a careful singer (Normal): after leaving
    // C5 it reacts (0.35 s), the tracker settles (0.41 s), the fish swims to the gap's clear part
    // (3.7 units, 0.37 s) and its front and the spikes close in (0.43 units), plus 0.05 s in hand.
    const double needed = 0.35 + kTrackerSettleSeconds + 0.37 + 0.43 / 3.5 + 0.05;
    struct Case {
        const char* what;
        const char* notation;
        float pauseLength;
        bool broken;
    };
    const Case cases[] = {
        {"enough time", "---\nC5\nC4\n", 1.6f, false},
        {"too little time", "---\nC5\nC4\n", 1.2f, true},
        {"same lane needs no time", "-----\nC5\nC5\nC5\nC4\n", 0.3f, true},
        {"to a bonus", "---\nC5\n+C4\n", 1.2f, true},
        {"into a movable obstacle", "---\nC5\n|C4\n", 1.2f, true},
        // A long silence: the fish swims to the next gap's lane while the voice is silent, so a
        // singer starting late only has to be heard.
        {"after a rest", "---\nG4\n------\nC4\n------\nE4\n", 1.0f, false},
        {"after a rest on the same lane", "---\nC5\n-----\nC5\nC4\n", 1.6f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LevelSO level;
        level._notation = c.notation;
        level._pauseLength = c.pauseLength;
        const LevelReport report = Check(level);
        EXPECT_EQ(!report.impossible.empty(), c.broken);
        EXPECT_EQ(report.failed(), c.broken);
        for (const auto& p : report.impossible) {
            EXPECT_NE(p.toText.find("C4"), std::string::npos);  // only ever the change of lane
            EXPECT_LT(p.available, p.needed);
            EXPECT_NEAR(p.missing(), p.needed - p.available, 1e-6);
            EXPECT_NE(p.fromLane, p.toLane);
            // A bonus has no spikes to clear: being in its lane as it arrives is enough.
            if (!p.afterRest) {
                EXPECT_NEAR(p.needed, p.toText[0] == '+' ? needed - 0.43 / 3.5 : needed, 0.01);
            }
            EXPECT_GT(p.time, 0);
        }
    }

    // The first item is reached from where the fish waits at the start, inflated: it swims to the
    // item's lane once it is on screen, and a singer who starts by the entry lead is heard in time;
    // one who starts later is not.
    LevelSO level;
    level._notation = "C4\nE4\nG4\n";
    level._pauseLength = 2.5f;
    EXPECT_TRUE(Check(level, 0.0f).impossible.empty());
    SingerPace late = SingerPace::For(LevelContainerSO::Difficulty::Kids);
    late.leadMin = kSoundHeardSeconds;
    const auto starts = Passages(level, LevelGeometry{}, late);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0].fromLane, -1);
    EXPECT_TRUE(starts[0].afterRest);
    EXPECT_TRUE(starts[0].broken());
    EXPECT_NEAR(starts[0].needed, kSoundHeardSeconds + LevelGeometry{}.deflateSeconds + late.margin, 1e-9);

    // Kids keeps more in hand than Normal, Maestro nothing.
    level._notation = "---\nC5\nC4\n";
    level._pauseLength = 1.4f;
    EXPECT_FALSE(Check(level, 0.1f, 0, LevelContainerSO::Difficulty::Maestro).failed());
    EXPECT_TRUE(Check(level, 0.1f, 0, LevelContainerSO::Difficulty::Kids).failed());
}

TEST(LevelChecker, ARestTooShortForTheSilentSwimNeedsTheSettledNote) {
    // Nine lanes, a leap from the bottom one to the top one after a breath: the silent swim would
    // end after the spikes close in, and a late singer's settled note comes later still.
    LevelSO level;
    for (const char* n : {"C4", "D4", "E4", "F4", "G4", "A4", "B4", "C5", "D5"}) level._slots.push_back({n, n, n});
    level._pauseLength = 0.8f;
    level._notation = "---\nC4\n-\nD5\n-----\nC4\n";
    level.InitForGame();
    const LevelGeometry g;
    const auto passages = Passages(level, g, SingerPace::For(LevelContainerSO::Difficulty::Normal));
    ASSERT_EQ(passages.size(), 3u);
    const Passage& leap = passages[1];
    EXPECT_TRUE(leap.afterRest);
    EXPECT_TRUE(leap.broken());
    EXPECT_GT(leap.needed, kTrackerSettleSeconds);
    // A long rest gives the fish the time to swim down in the silence.
    const Passage& back = passages[2];
    EXPECT_TRUE(back.afterRest);
    EXPECT_FALSE(back.broken());
    // The entry lead grows with the difficulty: a child starts later.
    EXPECT_LT(EntryLead(LevelContainerSO::Difficulty::Kids), EntryLead(LevelContainerSO::Difficulty::Normal));
    EXPECT_LT(EntryLead(LevelContainerSO::Difficulty::Normal), EntryLead(LevelContainerSO::Difficulty::Maestro));
}

TEST(LevelChecker, DemandRisesWithTempoAndLaneChanges) {
    LevelSO slow, fast;
    slow._notation = fast._notation = "---\nD4\nC4\nD4\nC4\nD4\nD4\n";
    slow._pauseLength = 1.4f;  // both sung through: no room for a breath
    fast._pauseLength = 1.1f;
    const LevelReport a = Check(slow), b = Check(fast);
    EXPECT_EQ(a.demand.laneChanges, 4);
    EXPECT_EQ(b.demand.laneChanges, 4);
    EXPECT_GT(b.demand.laneChangesPerMinute, a.demand.laneChangesPerMinute);
    EXPECT_GT(a.demand.tightestSlack, b.demand.tightestSlack);
    EXPECT_NEAR(a.demand.tightestSlack - b.demand.tightestSlack, 0.3, 0.02);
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
    const Json report = Json::parse(json);
    const Json& first = report["levels"].at(0);
    EXPECT_EQ(first["song"], "s\"q") << json;
    EXPECT_EQ(first["ok"], false) << json;
    EXPECT_EQ(first["dropped"].at(0)["line"], 2) << json;
    EXPECT_EQ(first["dropped"].at(0)["text"], "Db4") << json;
    EXPECT_EQ(first["lanes"].at(0), Json::parse(R"({"note": 60, "name": "C4", "start": 59, "end": 61})")) << json;
    EXPECT_EQ(first["toneRange"]["lowestName"], "C4") << json;
    EXPECT_EQ(report["errors"], Json::array({"broken.toml:3:1: oops"})) << json;
    // The scripts read rounded figures under these names.
    for (const char* key : {"playingTime", "speed", "laneChangesPerMinute", "tightestSlack", "entryLead"})
        EXPECT_TRUE(first[key].is_number()) << key << " in " << json;
    const std::string text = FormatText(run);
    EXPECT_TRUE(Contains(text, "FAIL s\"q Kids")) << text;
    EXPECT_TRUE(Contains(text, "lanes 2: C4 E4")) << text;
    EXPECT_TRUE(Contains(text, "dropped line 2 \"Db4\"")) << text;
    EXPECT_TRUE(Contains(text, "s\"q:  Kids 9.1 -0.28\n")) << text;
}

}  // namespace
}  // namespace puffkin
