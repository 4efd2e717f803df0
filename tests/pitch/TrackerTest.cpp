/*
 * Checks the path search that turns blocks of samples into one frequency per frame, with 0 for
 * unvoiced. Candidate lags get a local cost, and a change of lag or of voicing adds a transition
 * cost. Frames stay pending until the competing paths meet, the backlog is forced out or the last
 * block flushes it. The tests set parameters before initDP, which must run before the first dpF0
 * call. The statistics counters are static, so detectors share them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pitch/RAPTPitchDetector.h"
#include "pitch/SignalUtils.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using RAPT = RAPTPitchDetector;

namespace {

// The buffer has at least 2880 elements even for a shorter block; those past n stay zero, and
// callers pass the true length separately.
std::vector<float> Scaled(const std::vector<float>& x, int from, int n) {
    std::vector<float> b(static_cast<std::size_t>(std::max(n, 2880)), 0.0f);
    for (int i = 0; i < n; ++i) b[i] = x[from + i] * 32768.0f;
    return b;
}

// Feeds dpF0 the blocks a stream of x is cut into, as the front end does.
std::vector<float> RunBlocks(RAPT& t, const std::vector<float>& x, int blocks, bool lastAtEnd) {
    t.initDP();
    std::vector<float> out;
    const int sd = t.par.sdstep(), bs = t.par.buffsize();
    for (int b = 0; b < blocks; ++b) {
        // Blocks start sdstep samples apart but are buffsize long: with a step of 2880 and a size
        // of 3421, neighbours share 541 samples.
        auto block = Scaled(x, b * sd, bs);
        EXPECT_TRUE(t.dpF0(block, bs, out, lastAtEnd && b == blocks - 1));
    }
    return out;
}

}  // namespace

TEST(Tracker, RingAndThresholdsAt16kHz) {
    RAPT t;
    t.initDP();
    EXPECT_EQ(t.RingSize(), 47);
    EXPECT_EQ(t.SizeFrameHist(), 10);
    EXPECT_EQ(t.SizeFrameOut(), 20);
    t.par.READ_SIZE = 0.7f;
    try {
        t.initDP();
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid buffer parameters");
    }
}

TEST(Tracker, SilenceSettlesAsUnvoicedExceptTheNewestFrame) {
    RAPT t;
    std::vector<float> silence(16000, 0.0f);
    const auto out = RunBlocks(t, silence, 1, false);
    // The block yields 12 frames, of which the newest stays pending.
    ASSERT_EQ(out.size(), 11u);
    for (float f : out) EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(t.ActiveFrames(), 1);
    EXPECT_FALSE(t.IsFirst());
    EXPECT_EQ(RAPT::statistics.bestPathFound.load(), 1);
}

TEST(Tracker, LocalCostsOfA200HzTone) {
    RAPT t;
    t.initDP();
    const auto tone = testsignals::Tone(200.0, 1.0, 16000.0, 0.5, 1);
    auto block = Scaled(tone, 0, 3421);
    std::vector<float> ds;
    Downsample down;
    ASSERT_TRUE(down.GetDownsampledData(block, 3421, 12, 8, 2000.0f, t.par, true, false, ds));
    RAPT::Cross cp(302);
    RAPT::PeakData peaks[152];
    int n = 0;
    t.getFastCands(block, ds, 6, 8, cp, peaks, n, t.par, 152);
    RAPT::DPRecord rec(20);
    for (int i = 0; i < n; ++i) rec.peaks[i].Set(peaks[i]);
    // Slot n, after the lag candidates, holds the unvoiced hypothesis: location -1 and a cost that
    // rises with cp.maxval, so a strong peak makes unvoiced expensive.
    rec.peaks[n].Set(cp.maxval, -1);
    rec.mpvals[n] = t.par.voice_bias + cp.maxval;
    rec.ApplyWeighting(n, t.par);
    rec.ncands = n + 1;
    int seen = 0;
    for (int i = 0; i < n; ++i) {
        // The lags are one, two and three periods of 80 samples (16000 / 200). Each further period
        // adds 0.075, so among equally good peaks the shortest lag wins.
        for (auto [lag, cost] : {std::pair{80, 0.075f}, {160, 0.15f}, {240, 0.225f}}) {
            if (std::abs(rec.peaks[i].location - lag) <= 1) {
                EXPECT_NEAR(rec.mpvals[i], cost, 0.01f) << lag;
                ++seen;
            }
        }
    }
    EXPECT_EQ(seen, 3);
    EXPECT_NEAR(rec.mpvals[n], 1.0f, 0.01f);
    rec.CalculateMinimumCost(rec, RAPT::Stat{}, t.par, true);
    EXPECT_EQ(rec.GetBestCandidate(), 0);  // lag 80 is the cheapest start
    ArrayPool::PutBack(std::move(ds));
}

TEST(Tracker, TransitionCosts) {
    Params par;
    RAPT::Stat st;
    st.Set(0.5f, 100.0f, 1.2f);
    RAPT::PeakData a, b, u, u2;
    a.Set(0.9f, 80);
    b.Set(0.9f, 160);
    u.Set(0.3f, -1);
    u2.Set(0.2f, -1);
    EXPECT_EQ(a.TransitionCost(a, st, par), 0.0f);
    // An exact octave costs double_cost * freqwt.
    EXPECT_NEAR(b.TransitionCost(a, st, par), static_cast<float>(par.freqwt() * 0.4), 1e-6);
    RAPT::PeakData c;
    c.Set(0.9f, 88);
    // log(88 / 80) is about 0.095. By this rule an octave would cost 0.69 * freqwt, so the flat
    // 0.4 charged above is a discount.
    EXPECT_NEAR(c.TransitionCost(a, st, par), static_cast<float>(par.freqwt() * std::log(88.0 / 80.0)), 1e-6);
    EXPECT_EQ(u.TransitionCost(u2, st, par), 0.0f);
    // 0.005 + 0.25 + 0.6 = 0.855, the same for a change into voicing and out of it.
    const float change = 0.005f + 0.5f * 0.5f + 0.5f * 1.2f;
    EXPECT_FLOAT_EQ(u.TransitionCost(a, st, par), change);
    EXPECT_FLOAT_EQ(a.TransitionCost(u, st, par), change);

    RAPT::statistics.Reset();
    a.TransitionCost(b, st, par);
    u.TransitionCost(a, st, par);
    u.TransitionCost(u2, st, par);
    EXPECT_EQ(RAPT::statistics.voicedTransition.load(), 1);
    // u against a counts as unvoiced although one side has a lag, so the three calls split 1 to 2
    // and the voiced share is 1 / 3.
    EXPECT_EQ(RAPT::statistics.unvoicedTransition.load(), 2);
    EXPECT_EQ(RAPT::statistics.ToString(), "path found:0 freq found:0 voiced transitions:0.33333334");
}

TEST(Tracker, ToneSettlesNear200HzAndLastBlockOutputsEverything) {
    RAPT t;
    const auto tone = testsignals::Tone(200.0, 1.0, 16000.0);
    const auto out = RunBlocks(t, tone, 3, true);
    ASSERT_EQ(out.size(), 36u);  // the last block outputs every pending frame, the newest too
    for (float f : out) EXPECT_NEAR(f, 200.0f, 1.0f);
    EXPECT_EQ(t.ActiveFrames(), 0);
}

TEST(Tracker, OutputIsForcedWhenPathsDoNotMeet) {
    // Make every change of lag so expensive that the lag tracks 80, 160, 240 never merge.
    RAPT t;
    t.par.freq_weight(1000.0);
    const auto tone = testsignals::Tone(200.0, 1.0, 16000.0, 0.5, 1);
    t.initDP();
    std::vector<float> out;
    auto b1 = Scaled(tone, 0, 3421), b2 = Scaled(tone, 2880, 3421);
    ASSERT_TRUE(t.dpF0(b1, 3421, out, false));
    EXPECT_TRUE(out.empty());  // 12 pending, no meeting point, below 20
    // The second block raises the backlog from 12 to 24 frames, past the limit of 20, so they are
    // written although the paths still disagree.
    ASSERT_TRUE(t.dpF0(b2, 3421, out, false));
    ASSERT_EQ(out.size(), 24u);  // forced along hypothesis 0 of the newest frame (lag 80)
    for (float f : out) EXPECT_NEAR(f, 200.0f, 1.0f);
    EXPECT_EQ(RAPT::statistics.bestPathFound.load(), 0);
    EXPECT_EQ(t.ActiveFrames(), 0);
}

TEST(Tracker, PendingFramesNeverOverrunTheRing) {
    // Without a lag penalty the period tracks 80, 160, 240 of a tone cost the same and never
    // merge; they meet only at the short gaps, 30 frames apart. With 38-frame blocks the
    // frames since the last gap plus a new block exceed the 47-frame ring.
    RAPT t;
    t.par.READ_SIZE = 0.6f;
    t.par.lag_weight(0.0f);
    ASSERT_EQ(t.par.nframes(), 38);
    auto x = testsignals::Tone(200.0, 6.0, 16000.0, 0.5, 1);
    // Silences the last 0.025 s (400 samples) of every 0.45 s; 0.45 s is 7200 samples, or 30
    // frames of 240.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fmod(static_cast<double>(i) / 16000.0, 0.45) > 0.425) x[i] = 0.0f;
    const int blocks = 9;
    const auto out = RunBlocks(t, x, blocks, true);
    EXPECT_GT(t.ForcedRingOutputs(), 0);
    EXPECT_EQ(out.size(), static_cast<std::size_t>(blocks * 38));  // nothing lost, nothing doubled
    EXPECT_EQ(RAPT::statistics.totalFramesAnalyzed.load(), blocks * 38);
    int voiced = 0;
    for (float f : out) {
        EXPECT_TRUE(f == 0.0f || std::fabs(f - 200.0f) < 1.0f) << f;
        voiced += f > 0.0f;
    }
    // More than 273 of the 342 frames must be voiced, because the loop above would also accept
    // nothing but zeros.
    EXPECT_GT(voiced, blocks * 38 * 8 / 10);
}

TEST(Tracker, BlockShorterThanPadOnlyFlushes) {
    RAPT t;
    const auto tone = testsignals::Tone(200.0, 1.0, 16000.0);
    t.initDP();
    std::vector<float> out;
    auto b1 = Scaled(tone, 0, 3421);
    ASSERT_TRUE(t.dpF0(b1, 3421, out, false));
    const std::size_t settled = out.size();
    const int pending = t.ActiveFrames();
    ASSERT_GT(pending, 0);
    auto tail = Scaled(tone, 2880, 500);
    // 500 samples are fewer than the 541 a block holds beyond its frames (3421 - 2880), so no new
    // frame arises and the pending ones are flushed.
    ASSERT_TRUE(t.dpF0(tail, 500, out, true));
    EXPECT_EQ(out.size(), settled + pending);
    EXPECT_EQ(t.ActiveFrames(), 0);
}
