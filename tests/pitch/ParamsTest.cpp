/*
 * Checks how the analysis settings turn a sample rate and a pitch range into sample counts, and
 * when that derivation is refused. Constructors and setters both recompute the dependent values,
 * so the tests change one setting and then read several results. The chain runs from frame step,
 * window and longest lag to the frames per block, the block size and the buffer size.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "pitch/Params.h"

using puffkin::Params;

// The lags are 16000 / 800 = 20 to 16000 / 50 = 320, so 301 of them, and ncomp is 180 + 320 + 1 =
// 501. A block holds (3200 - 501) / 240 + 1 = 12 frames, which is 12 * 240 = 2880 samples, and the
// pad of 541 brings the buffer to 3421.
TEST(Params, DerivedValuesAt16kHz) {
    Params p(16000.0f, 50.0f, 800.0f);
    EXPECT_EQ(p.step(), 240);
    EXPECT_EQ(p.size(), 180);
    EXPECT_EQ(p.start(), 20);
    EXPECT_EQ(p.stop(), 320);
    EXPECT_EQ(p.nlags(), 301);
    EXPECT_EQ(p.ncomp(), 501);
    EXPECT_NEAR(p.freqwt(), 0.02 / 0.015, 1e-9);
    EXPECT_FLOAT_EQ(p.lagwt(), 0.0009375f);
    EXPECT_EQ(p.stat_wsize(), 480);
    EXPECT_EQ(p.agap(), 320);
    EXPECT_EQ(p.ind(), -80);
    EXPECT_EQ(p.pad(), 541);
    EXPECT_EQ(p.nframes(), 12);
    EXPECT_EQ(p.sdstep(), 2880);
    EXPECT_EQ(p.buffsize(), 3421);
}

TEST(Params, ConstructorsAgree) {
    Params a, b(50.0f, 800.0f), c(16000.0f, 50.0f, 800.0f);
    for (const Params* p : {&a, &b}) {
        EXPECT_EQ(p->freq(), c.freq());
        EXPECT_EQ(p->buffsize(), c.buffsize());
        EXPECT_EQ(p->start(), c.start());
        EXPECT_EQ(p->stop(), c.stop());
    }
    EXPECT_EQ(c.n_cands, 20);
    EXPECT_FLOAT_EQ(c.cand_thresh, 0.4f);
    EXPECT_DOUBLE_EQ(c.double_cost, 0.4);
}

TEST(Params, HalfwayProductsRoundToEven) {
    // At 1024 Hz these settings give products exactly halfway between two integers.
    Params q(1024.0f, 50.0f, 800.0f);
    // Dividing by 1024 is exact in binary, so the products are true ties. Rounding halves up would
    // turn 62.5 into 63 and 20.5 into 21.
    const struct {
        float seconds;
        int expected;
    } cases[] = {{61.5f / 1024.0f, 62}, {62.5f / 1024.0f, 62}, {20.5f / 1024.0f, 20}, {21.5f / 1024.0f, 22}};
    q.frame_step(cases[0].seconds);
    EXPECT_EQ(q.step(), cases[0].expected);
    q.frame_step(cases[1].seconds);
    EXPECT_EQ(q.step(), cases[1].expected);
    q.wind_dur(cases[2].seconds);
    EXPECT_EQ(q.size(), cases[2].expected);
    q.wind_dur(cases[3].seconds);
    EXPECT_EQ(q.size(), cases[3].expected);
}

TEST(Params, FrameCountAtTheEdgeAndFailure) {
    // R = 3200; ncomp = size + stop + 1. Lowering minF0 lengthens stop.
    Params p(16000.0f, 50.0f, 800.0f);
    // stop = 16000 / 5.5 = 2909.09 -> 2909; ncomp = 3090 <= R: (3200 - 3090) / 240 + 1 = 1
    p.minF0(5.5f);
    EXPECT_EQ(p.nframes(), 1);
    // ncomp exceeds R by less than step: (3200 - 3300) / 240 = 0 (truncated) -> 1 frame
    p.minF0(16000.0f / 3119.0f);  // stop 3119, ncomp 3300
    // The quotient -100 / 240 must truncate toward zero as C++ integers do; rounding it down would
    // give -1 + 1 = 0 frames and an error.
    EXPECT_EQ(p.ncomp(), 3300);
    EXPECT_EQ(p.nframes(), 1);
    EXPECT_EQ(p.sdstep(), 240);
    // by step or more: nframes 0 and the recalculation fails, keeping what it computed
    try {
        p.minF0(16000.0f / 3259.0f);  // stop 3259, ncomp 3440: (3200 - 3440) / 240 + 1 = 0
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid parameters");
    }
    // The setter does not roll back when it throws, so a caller that catches the error holds an
    // object with the new lag range and no frames.
    EXPECT_EQ(p.stop(), 3259);
    EXPECT_EQ(p.nframes(), 0);
}

TEST(Params, FrameStepSetterUpdatesEverythingAtOnce) {
    Params p;
    p.frame_step(0.01f);
    EXPECT_EQ(p.step(), 160);
    EXPECT_NEAR(p.freqwt(), 0.02 / 0.01, 1e-9);
    // This is 2699 / 160 + 1 = 17 frames, so sdstep becomes 2720 and buffsize 3261.
    EXPECT_EQ(p.nframes(), (3200 - 501) / 160 + 1);
    EXPECT_EQ(p.sdstep(), p.nframes() * 160);
    EXPECT_EQ(p.buffsize(), p.sdstep() + 541);
}

TEST(Params, NonsenseRatesAreInvalidNotUndefined) {
    // Converting NaN, infinity or an out-of-range float to an integer is undefined in C++, so an
    // exception is expected rather than some arbitrary count.
    for (float rate :
         {0.0f, -16000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        EXPECT_THROW(Params(rate, 50.0f, 800.0f), std::invalid_argument) << rate;
    }
    EXPECT_THROW(Params(16000.0f, 800.0f, 50.0f), std::invalid_argument);  // empty lag range
}
