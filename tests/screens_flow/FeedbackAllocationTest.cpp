// The note indicator and the run recorder allocate nothing per frame or per pitch event while a
// level is played: counted by a replaced global operator new around their steps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FlowFixture.h"
#include "gameplay/RunRecorder.h"
#include "screens/UIPitchIndicator.h"

namespace {
std::atomic<long long> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Every form, so that no allocation made by the library's own operator new is freed by free()
// (std::stable_sort takes its buffer with the nothrow form; AddressSanitizer reports the mismatch).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
    const long long before = gAllocations.load();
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
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_EQ(indicator.noteText(), "E4");

    // More frames than the line holds (events whose samples the clock has not seen, so each lands
    // later): what lies before the open gap is thinned in place, and still nothing is allocated.
    const std::size_t capacity = recorder.record().pitch.capacity();
    const double first = recorder.record().pitch.front().t;
    const long long beforeLong = gAllocations.load();
    for (std::size_t i = 0; i * event.size() < capacity * 2; ++i) {
        recorder.Update();
        recorder.OnPitch(event, 0, -20);
    }
    EXPECT_EQ(gAllocations.load() - beforeLong, 0);
    EXPECT_EQ(recorder.record().pitch.capacity(), capacity);
    EXPECT_EQ(recorder.record().pitch.size(), capacity);
    EXPECT_EQ(recorder.record().pitch.front().t, first);  // thinned, not cut
}

}  // namespace
}  // namespace puffkin::flowtest
