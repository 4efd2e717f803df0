/*
 * Checks how the detector compares a window of signal with an earlier one and reports the result
 * as stat, rms and rms_ratio. Synthetic signals go either straight to getSimilarity or, as whole
 * blocks, to getStationarity. A detector keeps its current window between calls, so calls on one
 * instance must follow frame order. The last test relies on this when it compares a signal cut
 * into blocks with the same signal left whole.
 */
#include <gtest/gtest.h>

#include "pitch/RAPTPitchDetector.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using RAPT = RAPTPitchDetector;

namespace {
std::vector<float> Scaled(std::vector<float> x) {
    for (float& v : x) v *= 32768.0f;
    return x;
}
}  // namespace

TEST(Stationarity, IdenticalWindowsAreFullyStationary) {
    RAPT t;
    const auto x = Scaled(testsignals::Tone(200.0, 0.2, 16000.0));  // 320 samples = 4 periods
    // Positions 100 and 420 are a whole number of 80-sample periods apart, so both windows hold
    // the same waveform.
    const RAPT::Stat s = t.getSimilarity(18, 480, x, 100, 420, 0.4f, 30.0f, false);
    EXPECT_NEAR(s.stat, 1.0f, 1e-3);
    EXPECT_NEAR(s.rms_ratio, (s.rms + 0.001f) / s.rms, 1e-4);
    EXPECT_EQ(t.WindowStatCount(), 1u);  // the current window is kept for the next frame
}

TEST(Stationarity, SilenceAndLevelChanges) {
    RAPT t;
    std::vector<float> silence(2000, 0.0f);
    RAPT::Stat s = t.getSimilarity(18, 480, silence, 0, 320, 0.4f, 30.0f, false);
    EXPECT_NEAR(s.stat, 1.0f, 1e-5);  // 0.2 / (1 - 0.8)
    EXPECT_EQ(s.rms, 0.0f);
    EXPECT_EQ(s.rms_ratio, 1.0f);

    std::vector<float> lpca(101), ar(101);
    float err = 0;
    RAPT::xlpc(18, 30.0f, 479, silence.data(), 0, lpca.data(), ar.data(), err, 0.4f);
    EXPECT_EQ(ar[0], 1.0f);
    for (int i = 1; i <= 18; ++i) EXPECT_EQ(ar[i], 0.0f);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(lpca[i], 0.0f);
    EXPECT_EQ(err, 1.0f);

    // A silent window after a voiced one.
    RAPT u;
    auto voiced = Scaled(testsignals::Tone(150.0, 0.1, 16000.0));
    voiced.resize(3000, 0.0f);
    const RAPT::Stat v = u.getSimilarity(18, 480, voiced, 0, 320, 0.4f, 30.0f, false);
    // Both windows lie past the 1600 voiced samples, so the ratio is taken against the window kept
    // from the previous call: (0 + 0.001) / v.rms.
    const RAPT::Stat quiet = u.getSimilarity(18, 480, voiced, 2000, 2320, 0.4f, 30.0f, false);
    EXPECT_EQ(quiet.rms, 0.0f);
    EXPECT_NEAR(quiet.rms_ratio, 0.001f / v.rms, 1e-9);
}

TEST(Stationarity, FirstBlockFramesAndEmptyBlock) {
    RAPT t;
    const auto x = Scaled(testsignals::VoiceLike(1.0, 16000.0, 5));
    std::vector<float> block(x.begin(), x.begin() + 3421);
    auto& st = t.getStationarity(block, 0, 3421, 12, 240, true);
    ASSERT_GE(st.size(), 12u);
    EXPECT_EQ(st[0].stat, 0.020000001f);
    EXPECT_EQ(st[0].rms, 0.0f);
    EXPECT_EQ(st[0].rms_ratio, 1.0f);
    EXPECT_EQ(st[1].stat, 0.2f / 10.0f);
    EXPECT_EQ(st[1].rms_ratio, 1.0f);
    for (int i = 2; i < 12; ++i) {
        EXPECT_GT(st[i].stat, 0.0f);
        EXPECT_LE(st[i].stat, 1.01f);
    }
    const RAPT::Stat keep = st[5];
    auto& again = t.getStationarity(block, 0, 100, 0, 240, false);
    EXPECT_EQ(again[5].stat, keep.stat);  // no frames: untouched
    float err = 0;
    try {
        // The output pointers are null, so the order must be rejected before anything is written.
        RAPT::xlpc(101, 30.0f, 479, block.data(), 0, nullptr, nullptr, err, 0.4f);
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "xlpc invalid parameters");
    }
    EXPECT_THROW(RAPT::xlpc(18, 30.0f, 0, block.data(), 0, nullptr, nullptr, err, 0.4f), std::invalid_argument);
}

TEST(Stationarity, ContinuingBlockReachesBackThroughItsHistory) {
    // Frames 0 and 1 of a later block compare windows that start before the block; they must
    // equal the same comparison made on the uninterrupted signal.
    const auto x = Scaled(testsignals::VoiceLike(1.0, 16000.0, 9));
    RAPT t;
    std::vector<float> b1(x.begin(), x.begin() + 3421), b2(x.begin() + 2880, x.begin() + 2880 + 3421);
    t.getStationarity(b1, 0, 3421, 12, 240, true);
    const std::vector<RAPT::Stat> second = t.getStationarity(b2, 0, 3421, 12, 240, false);

    RAPT ref;
    const int order = 18;
    // Frame 11 sits at 11 * 240 - 80 = 2560; running it first gives ref the same kept window that
    // t carries into block 2.
    ref.getSimilarity(order, 480, x, 2560 - 320, 2560, 0.4f, 30.0f, false);  // frame 11 of block 1
    for (int i = 0; i < 3; ++i) {
        // The windows start at 2480 and 2800 for i = 0, and at 2720 and 3040 for i = 1. Frame 2,
        // at 2960 and 3280, is the first with both starts past 2880.
        const int dcur = 2880 - 80 + 240 * i;
        const RAPT::Stat r = ref.getSimilarity(order, 480, x, dcur - 320, dcur, 0.4f, 30.0f, false);
        EXPECT_EQ(second[i].stat, r.stat) << i;
        EXPECT_EQ(second[i].rms, r.rms) << i;
        EXPECT_EQ(second[i].rms_ratio, r.rms_ratio) << i;
    }
}
