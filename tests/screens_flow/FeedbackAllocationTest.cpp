// The note indicator and the run recorder allocate nothing per frame or per pitch event while a
// level is played: counted by a replaced global operator new around their steps.
#include <gtest/gtest.h>

#include "FlowFixture.h"
#include "gameplay/RunRecorder.h"
#include "screens/UIPitchIndicator.h"
#include "tests/CountingAllocator.h"

namespace puffkin::flowtest {
namespace {

TEST(FeedbackAllocation, NothingPerFrameOrPerEventDuringPlay) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    ASSERT_TRUE(g.StartFirstSong(LevelContainerSO::Difficulty::Normal));
    g.SingCurrentLevel();
    g.Run(14.0);  // obstacles on the screen, the fish in a gap, the indicator showing
    ASSERT_TRUE(g.game().isRunning());
    UIPitchIndicator& indicator = *g.scene.widgets.pitchIndicator;
    RunRecorder& recorder = *g.scene.gameplay.recorder;
    ASSERT_GT(indicator.opacity(), 0.0f);
    ASSERT_TRUE(recorder.isRecording());

    DrawList list(64);
    std::vector<float> event(12, 329.6f);  // an E4 held through one event
    event[0] = 0;                          // with an unvoiced frame
    long allocations = 0;
    {
        const CountAllocations counted;
        for (int i = 0; i < 300; ++i) {
            std::size_t count = 0;
            indicator.Update();
            indicator.Draw(list, count);
            recorder.Update();
            if (i % 11 == 0) {
                indicator.OnPitch(event, -20);
                recorder.OnPitch(event, 2880, -20);
            }
        }
        allocations = counted.allocs();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(indicator.noteText(), "E4");

    // More frames than the line holds (events whose samples the clock has not seen, so each lands
    // later): what lies before the open gap is thinned in place, and still nothing is allocated.
    const std::size_t capacity = recorder.record().pitch.capacity();
    const double first = recorder.record().pitch.front().t;
    {
        const CountAllocations counted;
        for (std::size_t i = 0; i * event.size() < capacity * 2; ++i) {
            recorder.Update();
            recorder.OnPitch(event, 0, -20);
        }
        allocations = counted.allocs();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(recorder.record().pitch.capacity(), capacity);
    EXPECT_EQ(recorder.record().pitch.size(), capacity);
    EXPECT_EQ(recorder.record().pitch.front().t, first);  // thinned, not cut
}

}  // namespace
}  // namespace puffkin::flowtest
