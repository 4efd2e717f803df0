// The shared rules of time and space: one reading of a notation line, the scheduler's countdown
// replayed frame by frame, lanes, swims and stars.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "levels/LevelContainerSO.h"
#include "levels/LevelTiming.h"

namespace puffkin {
namespace {

using MarkType = LevelSO::MarkType;

// Each row gives the reading a line must produce. A star adds one to the length of an obstacle,
// sound or sound pause, so "C4**" reads as 3, but the movable "|C4**" stays at 1. A plain pause
// counts its dashes, while "%--" still reads as 1. A bare "C" is kept with midi 0, so kept alone
// does not prove a pitch was found.
TEST(LevelTiming, ReadsEachLineAsTheCompilerDoes) {
    struct Case {
        const char* line;
        bool kept;
        MarkType type;
        std::uint32_t midi, length;
        const char* note;
    };
    const Case cases[] = {
        {"C4", true, MarkType::Obstacle, 60, 1, "C4"},
        {"C4**", true, MarkType::Obstacle, 60, 3, "C4"},
        {"|C4**", true, MarkType::MovableObstacle, 60, 1, "C4"},
        {"---", true, MarkType::Pause, 0, 3, ""},
        {"%-", true, MarkType::SoundPause, 0, 1, ""},
        {"*-", true, MarkType::SoundPause, 0, 1, ""},
        {"%-**", true, MarkType::SoundPause, 0, 3, ""},
        {"%--", true, MarkType::SoundPause, 0, 1, ""},
        {"%E4*", true, MarkType::Sound, 64, 2, "E4"},
        {"+E4", true, MarkType::Bonus, 64, 1, "E4"},
        {"C", true, MarkType::Obstacle, 0, 1, "C"},
        {"+C4*", false, MarkType::Bonus, 0, 1, "C4*"},
        {"C#", false, MarkType::Obstacle, 0, 1, "C#"},
        {"G#9", false, MarkType::Obstacle, 0, 1, "G#9"},
        {"**C4", false, MarkType::Sound, 0, 2, "*C4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const NotationLineReading r = ReadNotationLine(c.line);
        EXPECT_EQ(r.kept, c.kept);
        EXPECT_EQ(r.mark.type, c.type);
        EXPECT_EQ(r.mark.midi, c.midi);
        // A refused line has no length to hold to, so that column of the table counts only for
        // kept rows; type, midi and note are compared either way.
        if (c.kept) {
            EXPECT_EQ(r.mark.length, c.length);
        }
        EXPECT_EQ(r.note, c.note);
    }
}

// One level with every kind of mark, shared by two tests. The times in the countdown test follow
// the order and lengths of these nine lines, so a changed line changes that table too.
LevelSO WorkedExample() {
    LevelSO level;
    level._notation = "%C4\n%E4*\n%-\nC4\nE4**\n-\n|G4\n+E4\n--\n";
    level.InitForGame();
    return level;
}

TEST(LevelTiming, TheCountdownHandlesEachMarkInTheFirstFrameAtOrAfterItsTime) {
    const LevelSO level = WorkedExample();
    // Seconds at which each mark is due. C4 to E4** takes 1.6 s and E4** to the next mark 2.8 s:
    // the two stars add 0.6 s each to the same 1.0 s pause. The closing "--" adds 2.0 s to 15.7,
    // which gives the end at 17.7.
    const double times[] = {1.0, 3.1, 7.2, 8.2, 9.8, 12.6, 13.6, 14.7, 15.7};
    int end = 0;
    const auto frames = HandledFrames(level, 3.0f, &end);
    ASSERT_EQ(frames.size(), std::size(times));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const double at = frames[i] / double(kFrameRate);
        // A mark may come up to one frame late but not early, since the countdown is only looked
        // at once a frame. The extra millisecond absorbs float rounding.
        EXPECT_GE(at, times[i] - 1e-3);
        EXPECT_LT(at, times[i] + 1.0 / kFrameRate + 1e-3);
    }
    EXPECT_NEAR(end / double(kFrameRate), 17.7, 1.0 / kFrameRate + 1e-3);

    // Before a hint the travel time replaces the pause, only after items and pauses.
    LevelSO hints;
    hints._notation = "C4\n%E4\n%E4\n-\n%C4\n";
    hints.InitForGame();
    // Mark 0 is an item before a hint and mark 3 a pause before a hint, so both wait for the
    // travel time. Mark 1 is itself a hint, and mark 4 has nothing after it.
    EXPECT_TRUE(TakesTravelPause(hints, 0));
    EXPECT_FALSE(TakesTravelPause(hints, 1));
    EXPECT_TRUE(TakesTravelPause(hints, 3));
    EXPECT_FALSE(TakesTravelPause(hints, 4));
    float a = 0, b = 0;
    AddMarkWait(a, hints, 0, 2.5f);
    AddMarkWait(b, hints, 3, 2.5f);
    EXPECT_FLOAT_EQ(a, 0.6f + 2.5f);
    EXPECT_FLOAT_EQ(b, 2.5f);
    EXPECT_FLOAT_EQ(TravelTime(16.0f, -4.0f, 4.0f), 3.0f);  // three quarters of the width at 4 units/s
}

TEST(LevelTiming, TheCountdownKeepsMovingAtTheLongestAcceptedLevelAndEndsOnAnyOther) {
    // The longest waits the loader accepts: a crawl, a minute's rest after each note, an hour.
    LevelSO longest;
    longest._speed = 0.5f;
    longest._pauseLength = 10.0f;
    longest._noteLength = 10.0f;
    for (int i = 0; i < 29; ++i) longest._notation += "C4**\n------\n";  // 30 s + 10 s, then 60 s
    longest.InitForGame();
    ASSERT_TRUE(longest.Faults().empty()) << longest.Faults().front().reason;
    int end = 0;
    const auto frames = HandledFrames(longest, 3.0f, &end);
    double expected = 10.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(frames[i] / double(kFrameRate), expected, 0.1);  // a frame of float time drifts a little
        expected += i % 2 == 0 ? 40.0 : 60.0;
    }
    EXPECT_NEAR(end / double(kFrameRate), expected, 0.1);

    // Levels the loader refuses, replayed anyway by a tool: a float countdown of a week no longer
    // moves by a frame's time, and the replay still ends.
    for (const float pause : {600000.0f, 1e30f, INFINITY, NAN}) {
        SCOPED_TRACE(pause);
        LevelSO refused;
        refused._pauseLength = pause;
        refused._notation = "C4\n-\nC4\n";
        refused.InitForGame();
        EXPECT_FALSE(refused.Faults().empty());
        int refusedEnd = 0;
        const auto f = HandledFrames(refused, 3.0f, &refusedEnd);
        EXPECT_LE(refusedEnd, LastFrame(refused));
        EXPECT_EQ(f.size(), 3u);
        const LevelGeometry g;
        EXPECT_TRUE(std::isfinite(PlayingTime(refused, g)));
    }
}

TEST(LevelTiming, ItemsArriveAndLeaveAtTheScrolledDistance) {
    const LevelSO level = WorkedExample();
    const LevelGeometry g;
    const auto times = TimeMarks(level, g);
    const double toAvatar = g.screenWidth * 0.75;
    // An obstacle of length 1 is 0.6 * 3.5 = 2.1 units wide plus the margin. Two frames of
    // tolerance cover the rounding of the handling and the arrival to whole frames.
    for (const auto& t : times) {
        if (!t.item()) continue;
        SCOPED_TRACE(t.mark);
        // Long after the ramp the scroll runs at the level's speed.
        const double width =
            t.type == MarkType::Bonus ? g.bonusWidth : 0.6 * 3.5 * level.notation()[t.mark].length + g.obstacleMargin;
        EXPECT_NEAR(t.arrive, t.handled + toAvatar / 3.5, 2.0 / kFrameRate);
        EXPECT_NEAR(t.leave - t.arrive, width / 3.5, 2.0 / kFrameRate);
    }
    // During the ramp an item covers less: the scroll eases in over the first second.
    const ScrollRamp ramp(3.5f, 1.0f, 300);
    EXPECT_NEAR(ramp.DistanceAt(60), 3.5 * 0.5, 0.07);
    EXPECT_NEAR(ramp.DistanceAt(180) - ramp.DistanceAt(120), 3.5, 1e-3);
    // The inverse of DistanceAt: 3.5 units past frame 120 are covered in one second, 60 frames
    // later.
    EXPECT_EQ(ramp.FrameReaching(120, 3.5), 180);
}

// Ramps of one speed share their distances within a thread (the importer times a level after
// every change): each still ends at its own last frame, and one that outgrows the shared distances
// continues them exactly as a ramp built afresh (in a thread of its own) does.
TEST(LevelTiming, RampsOfOneSpeedAgreeWhateverTheirLength) {
    const ScrollRamp shortRamp(4.5f, 1.0f, 300);
    const ScrollRamp longRamp(4.5f, 1.0f, 20000);
    const ScrollRamp shortAgain(4.5f, 1.0f, 300);
    double fresh[3] = {};
    int freshReach = 0;
    std::thread([&] {
        const ScrollRamp ramp(4.5f, 1.0f, 20000);
        fresh[0] = ramp.DistanceAt(299), fresh[1] = ramp.DistanceAt(12345), fresh[2] = ramp.DistanceAt(20000);
        freshReach = ramp.FrameReaching(100, 500.0);
    }).join();
    EXPECT_EQ(shortRamp.DistanceAt(299), fresh[0]);
    EXPECT_EQ(longRamp.DistanceAt(12345), fresh[1]);
    EXPECT_EQ(longRamp.DistanceAt(20000), fresh[2]);
    EXPECT_EQ(longRamp.FrameReaching(100, 500.0), freshReach);
    EXPECT_GT(freshReach, 300);
    for (const ScrollRamp* ramp : {&shortRamp, &shortAgain}) {
        EXPECT_EQ(ramp->DistanceAt(5000), ramp->DistanceAt(300));  // its own end, not the long one's
        EXPECT_EQ(ramp->FrameReaching(100, 500.0), 300);
    }
    // Another speed is its own ramp.
    const ScrollRamp slower(2.5f, 1.0f, 20000);
    EXPECT_NEAR(slower.DistanceAt(12345) - slower.DistanceAt(12345 - 60), 2.5, 1e-3);
}

TEST(LevelTiming, LanesSwimsStarsAndNames) {
    // Four lanes share 8.8 units, 2.2 each, and lane 0 is the lowest: its centre is -4.4 + 1.1 =
    // -3.3.
    EXPECT_FLOAT_EQ(LaneCentre(4.4f, -4.4f, 4, 0), -3.3f);
    EXPECT_FLOAT_EQ(LaneCentre(4.4f, -4.4f, 4, 3), 3.3f);
    EXPECT_FLOAT_EQ(LaneHeight(4.4f, -4.4f, 8), 1.1f);
    EXPECT_DOUBLE_EQ(SwimSeconds(-3.0f, 2.0f, 10.0f), 0.5);

    LevelSO level;
    level._notation = "E4\nC4\nG4\n%A4\n";
    level.InitForGame();
    // Lanes follow pitch and not the order in the notation: C4 is written second but takes lane 0.
    // The hint %A4 adds no lane.
    EXPECT_EQ(level.LaneOf(60), 0u);
    EXPECT_EQ(level.LaneOf(67), 2u);
    EXPECT_EQ(level.LaneOf(69), 2u);  // no lane of its own: the top one

    // Three stars, less one when the flag is set and one when the first count falls short of the
    // second. Zero out of zero counts as complete.
    EXPECT_EQ(LevelStars(false, 2, 2), 3);
    EXPECT_EQ(LevelStars(true, 2, 2), 2);
    EXPECT_EQ(LevelStars(false, 1, 2), 2);
    EXPECT_EQ(LevelStars(true, 0, 1), 1);
    EXPECT_EQ(LevelStars(false, 0, 0), 3);

    for (auto d : LevelContainerSO::kDifficulties)
        EXPECT_EQ(LevelContainerSO::ParseDifficulty(LevelContainerSO::DifficultyName(d)), d);
    // Names are matched by exact case.
    EXPECT_FALSE(LevelContainerSO::ParseDifficulty("kids"));
    EXPECT_FALSE(LevelContainerSO::ParseDifficulty("Tutorial"));
}

}  // namespace
}  // namespace puffkin
