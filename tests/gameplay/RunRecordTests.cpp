// The three figures after a run, on records whose lateness and detune are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameplay/RunRecord.h"

namespace puffkin::test {
namespace {

constexpr double kFrame = 0.015;

// Three lanes (60, 64, 67) and gaps of one second with 0.8 s between them, on lanes 0, 1, 2, 1.
RunRecord Fixture() {
    RunRecord r;
    r.lanes = {{60, 59, 61}, {64, 63, 65}, {67, 66, 68}};
    const int lanes[] = {0, 1, 2, 1};
    double t = 2.0;
    for (int lane : lanes) {
        r.gaps.push_back({t, t + 1.0, lane, false});
        t += 1.8;
    }
    r.duration = t + 1;
    return r;
}

// A voice that holds each gap's note from `late` seconds after the previous gap was left (the
// first from a second before it arrives), `cents` sharp, with a vibrato of `vibrato` cents.
void Sing(RunRecord& r, double late, double cents, double vibrato = 0, int transposition = 0) {
    r.transposition = transposition;
    r.pitch.clear();
    for (double t = 0; t < r.duration; t += kFrame) {
        float midi = 0;
        for (std::size_t k = 0; k < r.gaps.size(); ++k) {
            const double from = k == 0 ? r.gaps[0].arrive - 1.0 : r.gaps[k - 1].leave + late;
            const double to = k + 1 < r.gaps.size() ? r.gaps[k].leave + late : r.gaps[k].leave + 0.3;
            if (t >= from && t < to) {
                const double v = vibrato * std::sin(2 * 3.14159265 * 5.5 * t);
                midi = float(r.lanes[std::size_t(r.gaps[k].lane)].note + transposition + (cents + v) / 100.0);
            }
        }
        r.pitch.push_back({t, midi});
    }
}

TEST(RunFigures, KnownLatenessAndDetuneComeBackOut) {
    struct Case {
        double late, cents, vibrato;
        int transposition;
    };
    const Case cases[] = {{0.0, 0, 0, 0}, {0.3, 0, 0, 0}, {0.5, 25, 20, 0}, {0.2, -30, 15, -12}, {0.1, 12, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "late " << c.late << " cents " << c.cents << " transposition "
                                        << c.transposition);
        RunRecord r = Fixture();
        Sing(r, c.late, c.cents, c.vibrato, c.transposition);
        const RunFigures f = ComputeRunFigures(r);
        EXPECT_EQ(f.changes, 3);
        EXPECT_NEAR(f.lateness, c.late, kFrame);
        ASSERT_TRUE(f.hasDeviation);
        EXPECT_NEAR(f.deviationCents, c.cents, 2.0);
        ASSERT_TRUE(f.hasOnNote);
        // Late by `late` after a 0.8 s pause: still on the note for the whole of every gap.
        EXPECT_NEAR(f.onNoteShare, 1.0, 0.02);
    }
}

TEST(RunFigures, LateIntoTheGapOrOffTheNoteCostsTheShare) {
    RunRecord r = Fixture();
    // 1.3 s late: 0.5 s of each of the last three gaps still on the old note.
    Sing(r, 1.3, 0);
    RunFigures f = ComputeRunFigures(r);
    EXPECT_NEAR(f.lateness, 1.3, kFrame);
    EXPECT_NEAR(f.onNoteShare, (1.0 + 3 * 0.5) / 4.0, 0.03);

    // Sixty cents sharp rounds to the next note: never on the note, and too far to count as
    // in tune either way beyond a semitone.
    Sing(r, 0, 60);
    f = ComputeRunFigures(r);
    EXPECT_NEAR(f.onNoteShare, 0.0, 0.01);
    EXPECT_NEAR(f.deviationCents, 60, 1.0);
}

TEST(RunFigures, RestsAndMovableGapsAreNoNoteChangesButPausesSungThroughAre) {
    RunRecord r = Fixture();
    // A long pause before the last gap, sung through: the voice moves on 0.2 s after the fish
    // has left the third gap and holds the new note until the fourth arrives. A change all the same.
    for (std::size_t k = 3; k < r.gaps.size(); ++k) {
        r.gaps[k].arrive += 2.0;
        r.gaps[k].leave += 2.0;
    }
    r.duration += 2.0;
    Sing(r, 0.2, 0);
    RunFigures f = ComputeRunFigures(r);
    EXPECT_EQ(f.changes, 3);
    EXPECT_NEAR(f.lateness, 0.2, kFrame);
    // A rest in that pause (the voice silent for a second) starts a new phrase; a breath of a
    // tenth of a second does not.
    auto silence = [&](double from, double to) {
        for (auto& p : r.pitch)
            if (p.t >= from && p.t < to) p.midi = 0;
    };
    silence(r.gaps[2].leave + 0.1, r.gaps[2].leave + 0.2);
    EXPECT_EQ(ComputeRunFigures(r).changes, 3);
    silence(r.gaps[2].leave + 0.1, r.gaps[2].leave + 1.1);
    f = ComputeRunFigures(r);
    EXPECT_EQ(f.changes, 2);
    EXPECT_NEAR(f.lateness, 0.2, kFrame);

    // A movable gap follows the voice: neither a right note nor a change to judge.
    r = Fixture();
    r.gaps[1].movable = true;
    Sing(r, 0.2, 0);
    f = ComputeRunFigures(r);
    EXPECT_EQ(f.changes, 1);  // only 2 -> 3

    // Nothing sung: every gap is off the note, no deviation, and each change is as late as the
    // gap it led into.
    r = Fixture();
    Sing(r, 0, 0);
    for (auto& p : r.pitch) p.midi = 0;
    f = ComputeRunFigures(r);
    EXPECT_TRUE(f.hasOnNote);
    EXPECT_EQ(f.onNoteShare, 0.0);
    EXPECT_FALSE(f.hasDeviation);
    EXPECT_EQ(f.changes, 3);
    EXPECT_NEAR(f.lateness, 1.8, 1e-9);

    // No gap at all (a recording): nothing to show.
    RunRecord empty;
    empty.pitch = {{0, 60}, {0.015f, 60}};
    f = ComputeRunFigures(empty);
    EXPECT_FALSE(f.hasOnNote);
    EXPECT_EQ(FormatOnNote(f), "-");
    EXPECT_EQ(FormatLateness(f), "-");
    EXPECT_EQ(FormatDeviation(f), "-");
}

TEST(RunFigures, ReadAsAPlayerReadsThem) {
    RunFigures f;
    f.hasOnNote = true;
    f.onNoteShare = 0.824;
    f.changes = 2;
    f.lateness = 0.214;
    f.hasDeviation = true;
    f.deviationCents = -12.4;
    EXPECT_EQ(FormatOnNote(f), "82%");
    EXPECT_EQ(FormatLateness(f), "0.21 s late");
    EXPECT_EQ(FormatDeviation(f), "-12 cents");
    f.lateness = -0.1;
    f.deviationCents = 0.3;
    EXPECT_EQ(FormatLateness(f), "0.10 s early");
    EXPECT_EQ(FormatDeviation(f), "in tune");
}

TEST(RunRecordLanes, CoordinatesFollowTheLaneNotes) {
    RunRecord r = Fixture();
    EXPECT_FLOAT_EQ(r.LaneCoordinate(60), 0.5f);
    EXPECT_FLOAT_EQ(r.LaneCoordinate(62), 1.0f);
    EXPECT_FLOAT_EQ(r.LaneCoordinate(64), 1.5f);
    EXPECT_FLOAT_EQ(r.LaneCoordinate(67), 2.5f);
    EXPECT_NEAR(r.LaneCoordinate(70), 3.5f, 1e-6);  // beyond the top, at the top spacing
    EXPECT_NEAR(r.LaneCoordinate(56), -0.5f, 1e-6);
}

}  // namespace
}  // namespace puffkin::test
