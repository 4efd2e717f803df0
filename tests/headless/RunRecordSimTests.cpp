// The run record of a simulated level: the tracker's frames land at the moment they were sung,
// and the figures follow a singer's known lateness and detune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameplayScene.h"
#include "gameplay/RunRecord.h"
#include "gameplay/RunRecorder.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "platform/system/Log.h"

namespace puffkin::test {
namespace {

const LoadedContent& Content() {
    static const LoadedContent content = [] {
        Debug::SetSilent(true);
        ContentLoader loader(false);
        return loader.LoadContent(ContentLoader::DefaultContentDir());
    }();
    return content;
}

// First frame at or after `from` within `within` seconds that rounds to `midi`; -1 if none.
double FirstOn(const RunRecord& r, double from, double within, int midi) {
    for (const auto& p : r.pitch)
        if (p.t >= from && p.t <= from + within && p.midi > 0 && std::lround(p.midi) == midi) return p.t;
    return -1;
}

TEST(RunRecordSim, FramesLandWhenTheyWereSung) {
    sim::RunOptions o;
    o.songId = "twinkle";
    o.difficulty = LevelContainerSO::Difficulty::Kids;
    const sim::RunResult r = sim::RunLevel(Content(), o);
    ASSERT_TRUE(r.won) << r.error;
    int onsets = 0;
    for (std::size_t i = 0; i < r.sung.size(); ++i) {
        const sim::SungNote& n = r.sung[i];
        const bool afterSilence = i == 0 || r.sung[i - 1].end + 0.3 < n.start;
        // Onsets and changes by more than a semitone: the note's first frame is unambiguous.
        if (!afterSilence && std::abs(r.sung[i - 1].midi - n.midi) < 2) continue;
        const double heard = FirstOn(r.record, n.start - 0.3, 1.0, n.midi);
        ASSERT_GE(heard, 0) << "note " << i;
        // An onset is heard as its attack swells, a change once the glide is past half way and
        // the tracker's path has turned; the place of a frame on the event clock would be
        // 0.2 s and more later.
        EXPECT_GT(heard - n.start, -0.03) << "note " << i << " at " << n.start;
        EXPECT_LT(heard - n.start, 0.09) << "note " << i << " at " << n.start;
        ++onsets;
    }
    EXPECT_GT(onsets, 2);
}

sim::RunResult Sing(sim::RunOptions::Singer singer, double late, double cents) {
    sim::RunOptions o;
    o.songId = "twinkle";
    o.difficulty = LevelContainerSO::Difficulty::Normal;
    o.singer = singer;
    o.seed = 3;
    o.late = late;
    o.detuneCents = cents;
    return sim::RunLevel(Content(), o);
}

// The simulator's singers sing late or off by a known amount; the figures after the run say by
// how much. Lateness is measured against the bot on time (it moves on at the last moment the
// steering allows, a little before the fish leaves a gap), deviation against the note itself.
TEST(RunRecordSim, FiguresFollowAKnownLatenessAndDetune) {
    using Singer = sim::RunOptions::Singer;
    const sim::RunResult base = Sing(Singer::Bot, 0, 0);
    ASSERT_TRUE(base.won) << base.error;
    ASSERT_GT(base.figures.changes, 5);
    EXPECT_NEAR(base.figures.deviationCents, 0, 3);
    EXPECT_GT(base.figures.onNoteShare, 0.85);
    struct Case {
        double late, cents;
    };
    for (const Case c : {Case{0.2, 0}, Case{0.3, 0}, Case{0, 30}, Case{0, -25}, Case{0.2, 20}}) {
        SCOPED_TRACE(testing::Message() << "late " << c.late << " s, " << c.cents << " cents");
        const sim::RunResult r = Sing(Singer::Bot, c.late, c.cents);
        ASSERT_TRUE(r.completed) << r.error;
        EXPECT_NEAR(r.figures.lateness - base.figures.lateness, c.late, 0.05);
        EXPECT_NEAR(r.figures.deviationCents, c.cents, 4);
        EXPECT_EQ(r.figures.changes, base.figures.changes);
    }
    // A person moves on 0.15 to 0.35 s after the fish has left a gap, each note within 30 cents
    // of its pitch: late by that much on average, and nearly in tune over a whole song.
    const sim::RunResult human = Sing(Singer::Human, 0, 0);
    ASSERT_TRUE(human.completed) << human.error;
    EXPECT_GT(human.figures.lateness, 0.15);
    EXPECT_LT(human.figures.lateness, 0.4);
    EXPECT_NEAR(human.figures.deviationCents, 0, 12);
    const sim::RunResult sharp = Sing(Singer::Human, 0, 30);
    ASSERT_TRUE(sharp.completed) << sharp.error;
    EXPECT_NEAR(sharp.figures.deviationCents - human.figures.deviationCents, 30, 6);
}

// The content with one more song, "long": twinkle's Normal level sung `times` over.
LoadedContent WithLongSong(int times) {
    LoadedContent content = Content();
    const auto& songs = content.pack.levelContainers();
    const auto twinkle =
        std::find_if(songs.begin(), songs.end(), [](const auto& s) { return s->_uniqueId == "twinkle"; });
    auto song = std::make_shared<LevelContainerSO>(**twinkle);
    song->_uniqueId = "long";
    auto level = std::make_shared<LevelSO>(*song->_normalLevel);
    std::string notation;
    for (int i = 0; i < times; ++i) notation += level->_notation + "\n---\n";
    level->_notation = notation;
    song->_kidsLevel = song->_normalLevel = song->_maestroLevel = level;
    content.pack._levels.push_back(song);
    return content;
}

// The figures of a ten-minute run cover all of it: against the same run sung on time, a known
// lateness and detune come out as they were sung, every note change of the nine rounds is counted,
// and the pitch line reaches the end, in the room the recorder took when the level started.
TEST(RunRecordSim, ATenMinuteRunIsFiguredAndChartedToTheEnd) {
    const LoadedContent content = WithLongSong(9);
    sim::RunOptions o;
    o.difficulty = LevelContainerSO::Difficulty::Normal;
    o.quickSteering = false;  // the bot's plan then waits for the settled events, as the figures do
    o.songId = "twinkle";
    const sim::RunResult round = sim::RunLevel(content, o);
    o.songId = "long";
    const sim::RunResult onTime = sim::RunLevel(content, o);
    o.late = 0.25;
    o.detuneCents = 30;
    std::size_t capacity = 0;
    o.onFrame = [&](Engine&, GameplayScene& scene, double) {
        if (capacity == 0) capacity = scene.recorder->record().pitch.capacity();
        EXPECT_EQ(scene.recorder->record().pitch.capacity(), capacity);
    };
    const sim::RunResult longRun = sim::RunLevel(content, o);
    ASSERT_TRUE(round.won) << sim::ResultJson(round);
    ASSERT_TRUE(onTime.won) << sim::ResultJson(onTime);
    ASSERT_TRUE(longRun.won) << sim::ResultJson(longRun);
    ASSERT_GT(longRun.duration, 600.0);
    EXPECT_GT(longRun.figures.changes, 9 * round.figures.changes * 95 / 100);
    EXPECT_EQ(longRun.figures.changes, onTime.figures.changes);
    EXPECT_NEAR(longRun.figures.lateness - onTime.figures.lateness, 0.25, 0.02);
    EXPECT_NEAR(onTime.figures.lateness, round.figures.lateness, 0.05);
    EXPECT_NEAR(longRun.figures.deviationCents, 30, 2);
    EXPECT_NEAR(onTime.figures.deviationCents, 0, 2);
    // The line is thinned, not cut: it runs from the first note to the last.
    const auto& pitch = longRun.record.pitch;
    ASSERT_FALSE(pitch.empty());
    EXPECT_LE(pitch.size(), capacity);
    double firstVoiced = -1, lastVoiced = -1;
    for (const auto& p : pitch)
        if (p.midi > 0) {
            if (firstVoiced < 0) firstVoiced = p.t;
            lastVoiced = p.t;
        }
    ASSERT_FALSE(longRun.record.gaps.empty());
    EXPECT_LT(firstVoiced, longRun.record.gaps.front().arrive);
    EXPECT_GT(lastVoiced, longRun.record.gaps.back().leave);
    EXPECT_TRUE(std::is_sorted(pitch.begin(), pitch.end(), [](const auto& a, const auto& b) { return a.t < b.t; }));
}

}  // namespace
}  // namespace puffkin::test
