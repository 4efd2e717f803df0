// Counts every heap allocation while a stream is running: in steady streaming the tracker
// must live entirely on its pool, its ring and its own scratch.
#include <gtest/gtest.h>

#include "pitch/FastPitch.h"
#include "pitch/RAPTPitchDetector.h"
#include "pitch/SignalUtils.h"
#include "tests/CountingAllocator.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;

TEST(Allocation, SteadyStreamingAllocatesNothing) {
    const auto voice = testsignals::VoiceLike(12.0, 16000.0, 13);
    const int L = 16000;
    std::vector<float> ring(L, 0.0f), list;
    list.reserve(256);
    RAPTPitchDetector t;
    int written = 0, prev = 0, calls = 0;
    long during = 0;
    std::size_t pooledBefore = 0;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        ring[static_cast<std::size_t>(written)] = voice[i];
        written = (written + 1) % L;
        if (i % 267 != 266) continue;
        if ((written - prev + L) % L <= 659) continue;
        int end = written;
        float db = 0;
        if (calls == 40) {  // well past the start: the pool and the ring have their shape
            pooledBefore = ArrayPool::AllocatedCount();
            g_allocs = 0;
            g_countAllocs = true;
        }
        t.getPitch(ring, prev, end, db, 16000.0f, true, false, list);
        prev = end;
        ++calls;
    }
    g_countAllocs = false;
    during = g_allocs;
    ASSERT_GT(calls, 300);
    EXPECT_EQ(during, 0);
    EXPECT_EQ(ArrayPool::AllocatedCount(), pooledBefore);
}

TEST(Allocation, FastReadingAllocatesNothing) {
    const auto voice = testsignals::VoiceLike(3.0, 16000.0, 4);
    FastPitch fast(16000);
    g_allocs = 0;
    g_countAllocs = true;
    int made = 0;
    for (std::size_t i = 0; i + 267 <= voice.size(); i += 267)
        made += fast.Push(std::span<const float>(voice.data() + i, 267));
    g_countAllocs = false;
    const long during = g_allocs;
    EXPECT_GT(made, 150);
    EXPECT_EQ(during, 0);
}
