/*
 * Exercises the search for pitch candidates, from a whole block down to its smallest steps.
 * PreparedBlock scales and decimates a signal, getFastCands correlates the coarse copy and refines
 * on the full one, and the later tests call get_cand, peak and crossf directly on small hand-made
 * arrays. Lags are counted in samples at the full rate, so a candidate's lag is the pitch period
 * at 16 kHz.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pitch/RAPTPitchDetector.h"
#include "pitch/SignalUtils.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using RAPT = RAPTPitchDetector;

namespace {

// A full block at the tracker's scale and its decimated copy, as dpF0 prepares them.
struct PreparedBlock {
    std::vector<float> full, decimated;
    explicit PreparedBlock(const std::vector<float>& x, Params& par) {
        // Copies exactly one block, so x must hold at least buffsize() samples.
        full.assign(x.begin(), x.begin() + par.buffsize());
        // Takes samples in -1..1 to the range of 16-bit audio.
        for (float& v : full) v *= 32768.0f;
        Downsample ds;
        ds.GetDownsampledData(full, par.buffsize(), par.nframes(), 8, 2000.0f, par, true, false, decimated);
    }
    // The decimated buffer was taken from ArrayPool by the downsampler, so it goes back there when
    // the block ends.
    ~PreparedBlock() { ArrayPool::PutBack(std::move(decimated)); }
};

}  // namespace

TEST(Correlation, SilentFrameHasNoCandidates) {
    RAPT t;
    std::vector<float> silence(16000, 0.0f);
    PreparedBlock b(silence, t.par);
    RAPT::Cross cp(t.par.nlags() + 1);
    RAPT::PeakData peaks[152];
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int n = -1;
    t.getFastCands(b.full, b.decimated, 3, 8, cp, peaks, n, t.par, 152);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(cp.maxval, 0.0f);
    EXPECT_EQ(cp.maxloc, 0);
}

TEST(Correlation, ToneOf200HzHasCandidatesAtItsPeriods) {
    RAPT t;
    const auto tone = testsignals::Tone(200.0, 1.0, 16000.0, 0.5, 1);
    PreparedBlock b(tone, t.par);
    RAPT::Cross cp(t.par.nlags() + 1);
    RAPT::PeakData peaks[152];
    for (int ind : {0, 5, 11}) {
        int n = 0;
        t.getFastCands(b.full, b.decimated, ind, 8, cp, peaks, n, t.par, 152);
        ASSERT_GE(n, 3) << ind;
        std::vector<int> lags;
        for (int i = 0; i < n; ++i) {
            lags.push_back(peaks[i].location);
            EXPECT_GT(peaks[i].value, 0.95f);
        }
        // 16000 / 200 = 80 samples per period, and a periodic signal matches itself equally well
        // after two or three periods. One sample either way is allowed for refinement.
        for (int expected : {80, 160, 240}) {
            const bool found =
                std::any_of(lags.begin(), lags.end(), [&](int l) { return std::abs(l - expected) <= 1; });
            EXPECT_TRUE(found) << "frame " << ind << " lag " << expected;
        }
        EXPECT_GT(cp.maxval, 0.99f);
        EXPECT_LE(cp.maxval, 1.0f);
        // Outside the fine windows the correlation stays 0.
        EXPECT_EQ(cp.correl[120 - t.par.start()], 0.0f);
    }
}

TEST(Correlation, CandidateCountIsCapped) {
    RAPT t;
    // The cap is one less than n_cands, so 5 allows at most 4; noise is used because it offers
    // many competing peaks.
    t.par.n_cands = 5;
    testsignals::Rng rng(11);
    std::vector<float> noise(16000);
    for (float& v : noise) v = static_cast<float>(rng.Uniform(-0.5, 0.5));
    PreparedBlock b(noise, t.par);
    RAPT::Cross cp(t.par.nlags() + 1);
    RAPT::PeakData peaks[152];
    for (int ind = 0; ind < 12; ++ind) {
        int n = 0;
        t.getFastCands(b.full, b.decimated, ind, 8, cp, peaks, n, t.par, 152);
        EXPECT_LE(n, 4);
        EXPECT_GE(n, 0);
    }
}

TEST(Correlation, PeakPickingRules) {
    RAPT::Cross c(10);
    c.firstlag = 20;
    c.maxval = 1.0f;
    // Index i stands for lag firstlag + i, so the peak at index 1 is reported as 21 and the equal
    // pair at 3 and 4 as 23 and 24.
    c.correl = {0.0f, 0.9f, 0.1f, 0.5f, 0.5f, 0.1f, 0.3f, 0.1f, 0.95f, 0.0f};
    RAPT::PeakData p[10];
    int n = 0;
    RAPT::get_cand(c, p, 10, n, 0.4f);
    // 0.3 is below 0.4 * maxval; equal neighbours both qualify; index 8 = nlags - 2 is never examined.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(p[0].location, 21);
    EXPECT_EQ(p[1].location, 23);
    EXPECT_EQ(p[2].location, 24);
    RAPT::get_cand(c, p, 10, n, 0.4f, 2);  // never more than the scratch holds
    EXPECT_EQ(n, 2);

    float xp = 0, yp = 0;
    const float y[3] = {0.5f, 1.0f, 0.5f};
    // In this form the index is the start of the three points and the offset is relative to the
    // middle one, so a symmetric peak gives 0.
    RAPT::peak(y, 0, xp, yp);
    EXPECT_EQ(xp, 0.0f);
    EXPECT_EQ(yp, 1.0f);
    // The parabola through these points has its vertex at -0.3, with height 1.045, a little above
    // the middle sample.
    const float skew[3] = {0.8f, 1.0f, 0.2f};
    RAPT::peak(skew, 0, xp, yp);
    EXPECT_LT(xp, 0.0f);  // vertex towards the larger neighbour
    EXPECT_GT(yp, 1.0f);
    const float arr[3] = {0.8f, 1.0f, 0.2f};
    // This form takes the index of the middle point instead: 0.6 / (2 * (1.0 - 2.0)) = -0.3, the
    // same offset as above.
    EXPECT_NEAR(RAPT::peak(arr, 1), (0.8f - 0.2f) / (2.0f * ((0.2f + 0.8f) - 2.0f)), 1e-6);
    const float flat[3] = {1.0f, 1.0f, 1.0f};
    // Three equal points make the divisor 0; the answer has to be 0 and not NaN.
    EXPECT_EQ(RAPT::peak(flat, 1), 0.0f);
}

TEST(Correlation, CrossfNormalisesAndSlides) {
    RAPT t;
    std::vector<float> x(200);
    // A square wave with a period of 10 samples: five at 1, then five at -1.
    for (int i = 0; i < 200; ++i) x[i] = static_cast<float>((i % 10) < 5 ? 1 : -1);
    RAPT::Cross cp(30);
    t.crossf(x, 3, 40, 2, 25, cp);
    EXPECT_EQ(cp.firstlag, 2);
    // Lag 20 matches just as well, so the smallest of equal maxima wins. The value is a lag, not
    // an index, which would be 8.
    EXPECT_EQ(cp.maxloc, 10);
    EXPECT_NEAR(cp.maxval, 1.0f, 1e-6);
    EXPECT_NEAR(cp.correl[5 - 2], -1.0f, 1e-6);  // half a period: anti-correlated
    EXPECT_NEAR(cp.rms, 1.0f, 1e-6);
}
