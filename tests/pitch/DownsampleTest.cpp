/*
 * Checks a decimating low-pass filter on 3421-sample blocks at 16 kHz, reduced eightfold. The
 * cases cover the filter's design and output count, its response to one impulse, the join between
 * consecutive blocks, the flush at the end of a stream and the inputs it refuses. One Downsample
 * object carries samples from call to call, so blocks of a stream must go through the same object
 * in order. Filled outputs are handed back to ArrayPool.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pitch/Downsample.h"
#include "pitch/Params.h"
#include "pitch/SignalUtils.h"
#include "platform/system/Log.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;

namespace {
// Does no bounds check: from + n must not exceed x.size(). The largest use ends at 2880 + 3421 =
// 6301 of 16000 samples.
std::vector<float> Block(const std::vector<float>& x, int from, int n) {
    return std::vector<float>(x.begin() + from, x.begin() + from + n);
}
}  // namespace

TEST(Downsample, DesignAndOutputCountAt16kHz) {
    Params par;
    Downsample ds;
    std::vector<float> block(3421, 0.0f), out;
    ASSERT_TRUE(ds.GetDownsampledData(block, 3421, 12, 8, 2000.0f, par, true, false, out));
    EXPECT_EQ(ds.ncoeff, 79);  // 16000 * 0.005 in double is 79.99999...
    EXPECT_EQ(ds.ncoefft, 40);
    EXPECT_EQ(out.size(), 427u);
    // The centre tap is 2 * 0.0625 before tapering; the taper is ~1 at the centre.
    EXPECT_NEAR(ds.b[0], 0.125f, 1e-6);
    // Only the centre tap and one side are written, since the filter is symmetric: 79 taps need 40
    // floats, 81 need 41, so 64 is enough.
    float raw[64];
    int nf = 79;
    Downsample::lc_lin_fir(0.0625f, nf, raw);
    EXPECT_NEAR(raw[0], 0.125f, 1e-6);
    EXPECT_LT(raw[39], 0.001f);  // the outermost tap is tapered towards zero
    // The length is passed by reference because an even one is raised to the next odd number,
    // which gives the filter a centre tap.
    int even = 80;
    Downsample::lc_lin_fir(0.0625f, even, raw);
    EXPECT_EQ(even, 81);
    // Silence comes out as exactly 0.5 everywhere the filter produced output.
    for (int k = 0; k < 392; ++k) ASSERT_EQ(out[k], 0.5f) << k;
    // Twelve frames give (240 * 11 + 501) / 8 = 392 filtered outputs; the other 35 of the 427 stay
    // zero.
    for (int k = 392; k < 427; ++k) ASSERT_EQ(out[k], 0.0f) << k;
    ArrayPool::PutBack(std::move(out));
}

TEST(Downsample, ImpulseShowsTheTaperedCoefficients) {
    Params par;
    Downsample ds;
    const int k = 100;
    const float amp = 1000.0f;
    std::vector<float> block(3421, 0.0f), out;
    block[k * 8] = amp;
    ASSERT_TRUE(ds.GetDownsampledData(block, 3421, 12, 8, 2000.0f, par, true, false, out));
    for (int d = -4; d <= 4; ++d) {
        // Output k is centred on input 8k, so an output d places away meets the impulse at tap
        // 8|d|.
        const float sum = amp * ds.b[8 * std::abs(d)];
        const float expected = sum >= 0.0f ? sum + 0.5f : sum - 0.5f;
        EXPECT_EQ(out[k + d], expected) << d;
    }
    // Five outputs away would need tap 40, but the last is 39, so only the rounding offset
    // remains.
    EXPECT_EQ(out[k + 5], 0.5f);
    ArrayPool::PutBack(std::move(out));
}

TEST(Downsample, ContinuingBlockMatchesTheOverlapOfThePreviousOne) {
    Params par;
    Downsample ds;
    const auto x = testsignals::VoiceLike(1.0, 16000.0, 3);
    std::vector<float> b1 = Block(x, 0, 3421), b2 = Block(x, 2880, 3421);
    for (float& v : b1) v *= 32768.0f;
    for (float& v : b2) v *= 32768.0f;
    std::vector<float> o1, o2;
    ASSERT_TRUE(ds.GetDownsampledData(b1, 3421, 12, 8, 2000.0f, par, true, false, o1));
    ASSERT_TRUE(ds.GetDownsampledData(b2, 3421, 12, 8, 2000.0f, par, false, false, o2));
    // The second block starts 2880 / 8 = 360 outputs later, leaving 32 to compare. Its first
    // outputs reach up to 39 samples back, into the previous block.
    for (int k = 0; k + 360 < 392; ++k) ASSERT_EQ(o2[k], o1[k + 360]) << k;
    ArrayPool::PutBack(std::move(o1));
    ArrayPool::PutBack(std::move(o2));
}

TEST(Downsample, LastBlockFlushesWithZeros) {
    Params par;
    Downsample ds;
    std::vector<float> b1(3421, 0.0f), out;
    ASSERT_TRUE(ds.GetDownsampledData(b1, 3421, 12, 8, 2000.0f, par, true, false, out));
    ArrayPool::PutBack(std::move(out));
    // A last block of 1000 samples: 1 frame, (240 * 0 + 501) / 8 = 62 outputs, then the flush
    // up to 1000 / 8 = 125.
    std::vector<float> last(2880, 0.0f);
    for (int i = 0; i < 1000; ++i) last[i] = 100.0f;
    int samsds = (240 * 0 + 501) / 8;
    ASSERT_TRUE(ds.Apply(&last, 1000, out, 2880, 16000.0, samsds, 8, false, true));
    EXPECT_EQ(samsds, 125);
    EXPECT_EQ(out.size(), 125u);
    // Output 20 is centred on input 160 and spans 121 to 199, all at 100, clear of both edges.
    EXPECT_NEAR(out[20], 100.0f * 0.125f * 8.0f + 0.5f, 2.0f);  // passband gain ~1 on DC
    ArrayPool::PutBack(std::move(out));
}

TEST(Downsample, NoDecimationAndRefusals) {
    Downsample ds;
    std::vector<float> block(500, 1.0f), out;
    const std::size_t before = ArrayPool::AllocatedCount();
    int samsds = 10;
    EXPECT_TRUE(ds.Apply(&block, 500, out, 100, 16000.0, samsds, 1, true, false));
    EXPECT_TRUE(out.empty());  // nothing filtered, nothing taken: the block itself serves
    EXPECT_EQ(ArrayPool::AllocatedCount(), before);
    EXPECT_FALSE(ds.Apply(nullptr, 500, out, 100, 16000.0, samsds, 8, true, false));
    EXPECT_FALSE(ds.Apply(&block, 0, out, 100, 16000.0, samsds, 8, true, false));

    Params par;
    Debug::StartCapture();
    EXPECT_FALSE(ds.GetDownsampledData(block, 500, 1, 0, 2000.0f, par, true, false, out));
    EXPECT_EQ(Debug::TakeCaptured(), "warning: downsample failed\n");
    par.frame_step(0.1f);  // step 1600 > ncomp: (501 - 1600) / 8 < 1 output for a frameless block
    EXPECT_FALSE(ds.GetDownsampledData(block, 500, 0, 8, 2000.0f, par, true, false, out));
    EXPECT_EQ(Debug::TakeCaptured(), "");
    // Restores the log sink, so that later tests don't run with capture still on.
    Debug::SetSinkStderr();
}
