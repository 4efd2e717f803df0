// The browser microphone's conversion and looping buffer, checked on the desktop: what the page's
// audio context delivers must reach the pitch loop as the capture device's buffer would.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/web/LoopingCapture.h"
#include "platform/web/StreamResampler.h"

using namespace puffkin;

namespace {
constexpr double kPi = 3.14159265358979323846;

std::vector<float> Sine(double hz, int rate, int count, double amplitude = 0.5) {
    std::vector<float> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) s[std::size_t(i)] = float(amplitude * std::sin(2 * kPi * hz * i / rate));
    return s;
}

// Converts in uneven blocks, as the worklet's messages arrive.
std::vector<float> Convert(const std::vector<float>& in, int from, int to) {
    StreamResampler r(from, to);
    std::vector<float> out;
    std::size_t pos = 0;
    for (int block = 0; pos < in.size(); ++block) {
        const std::size_t n = std::min(in.size() - pos, std::size_t(block % 3 == 0 ? 1024 : 128 + 37 * (block % 5)));
        r.Process(in.data() + pos, int(n), out);
        pos += n;
    }
    return out;
}

double Rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}
}  // namespace

struct RateCase {
    int from;
    int to;
};

class ResamplerRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerRates, KeepsAVoiceToneAndItsTimingAndDropsWhatWouldFoldDown) {
    const auto [from, to] = GetParam();
    const int seconds = 2;
    // A sung A4 comes out as the same tone at the new rate, in phase and at its level.
    const auto out = Convert(Sine(440, from, from * seconds), from, to);
    const double expected = double(to) * seconds;
    EXPECT_NEAR(double(out.size()), expected, 40);  // less the filter's look-ahead
    const int delay = 0;                            // outputs are aligned to input time 0
    double worst = 0;
    for (std::size_t i = std::size_t(to) / 10; i + std::size_t(to) / 10 < out.size(); ++i) {
        const double want = 0.5 * std::sin(2 * kPi * 440 * double(int(i) - delay) / to);
        worst = std::max(worst, std::fabs(out[i] - want));
    }
    EXPECT_LT(worst, 2e-3) << from << " -> " << to;

    // Hiss above the new Nyquist frequency would alias into the voice band; it must be gone.
    if (from > to) {
        const double high = 0.5 * to + 1500;
        const auto folded = Convert(Sine(high, from, from * seconds), from, to);
        EXPECT_LT(Rms(folded, std::size_t(to) / 10, folded.size() - std::size_t(to) / 10), 0.005)
            << high << " Hz at " << from << " -> " << to;
    }
}

INSTANTIATE_TEST_SUITE_P(PageRates, ResamplerRates,
                         ::testing::Values(RateCase{48000, 16000}, RateCase{44100, 16000}, RateCase{96000, 16000},
                                           RateCase{22050, 16000}, RateCase{8000, 16000}));

TEST(StreamResampler, PassesTheSameRateThroughUnchanged) {
    StreamResampler r(16000, 16000);
    const auto in = Sine(300, 16000, 1000);
    std::vector<float> out;
    r.Process(in.data(), 600, out);
    r.Process(in.data() + 600, 400, out);
    EXPECT_EQ(out, in);
}

TEST(LoopingCapture, WritesConvertedBlocksCircularlyFromIndexZero) {
    LoopingCapture c;
    c.Start(1, 16000);
    ASSERT_EQ(c.sampleCount(), 16000);
    EXPECT_EQ(c.position(), 0);

    // Same rate: the buffer is exactly the stream, wrapping after one second.
    std::vector<float> ramp(25000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 16000) / 16000.0f + (i >= 16000 ? 1.0f : 0.0f);
    c.Push(ramp.data(), 10000, 16000);
    EXPECT_EQ(c.position(), 10000);
    c.Push(ramp.data() + 10000, 15000, 16000);  // wraps
    EXPECT_EQ(c.position(), 9000);
    EXPECT_EQ(c.totalWritten(), 25000);
    EXPECT_FLOAT_EQ(c.buffer()[8999], ramp[24999]);
    EXPECT_FLOAT_EQ(c.buffer()[9000], ramp[9000]);  // oldest sample, not yet overwritten

    // A block longer than the buffer leaves its last second, and the position moves by all of it.
    std::vector<float> lots(40000);
    for (std::size_t i = 0; i < lots.size(); ++i) lots[i] = float(i);
    c.Push(lots.data(), int(lots.size()), 16000);
    EXPECT_EQ(c.position(), (9000 + 40000) % 16000);
    EXPECT_FLOAT_EQ(c.buffer()[std::size_t((c.position() + 15999) % 16000)], 39999.0f);
    EXPECT_FLOAT_EQ(c.buffer()[std::size_t(c.position())], 24000.0f);
}

TEST(LoopingCapture, ConvertsThePageRateAndIgnoresBlocksWhenStopped) {
    LoopingCapture c;
    const auto tone = Sine(440, 48000, 48000);
    c.Push(tone.data(), 4800, 48000);  // not started: nothing to write into
    EXPECT_EQ(c.sampleCount(), 0);

    c.Start(1, 16000);
    for (int i = 0; i < 48000; i += 960) c.Push(tone.data() + i, 960, 48000);
    // One second at 48000 Hz is one second at 16000 Hz, less the filter's look-ahead.
    EXPECT_NEAR(c.totalWritten(), 16000, 20);
    EXPECT_NEAR(Rms(c.buffer(), 2000, 15000), 0.5 / std::sqrt(2.0), 0.01);

    c.Stop();
    EXPECT_FALSE(c.started());
    EXPECT_EQ(c.position(), 0);
}
