#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "pitch/RAPTPitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/StreamReplay.h"
#include "platform/system/Log.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using RAPT = RAPTPitchDetector;
using Ext = RAPTPitchDetectorExtensions;

TEST(FrontEnd, TooShortAudioIsRefusedWithTheCount) {
    EXPECT_EQ(RAPT::RequiredSampleCount(16000.0f), 659);
    RAPT t;
    float db = 0;
    std::vector<float> ok(659, 0.1f), shortBuf(658, 0.1f);
    EXPECT_NO_THROW(t.getPitch(ok, db, 16000.0f));
    try {
        t.getPitch(shortBuf, db, 16000.0f);
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Too short audio! sample count 658 < ((0.015 * 2) + 0.01125) * 16000");
    }
    // start == end (not 0) is an empty stretch; so is an empty array.
    std::vector<float> buf(16000, 0.1f);
    int end = 500;
    EXPECT_THROW(t.getPitch(buf, 500, end, db, 16000.0f, true, false), std::invalid_argument);
    std::vector<float> none;
    EXPECT_THROW(t.getPitch(none, db, 16000.0f), std::invalid_argument);
}

TEST(FrontEnd, RatesBelowTheCoarseSearchAreInvalid) {
    RAPT t;
    float db = 0;
    std::vector<float> buf(16000, 0.1f);
    for (float rate : {1999.0f, 0.0f, -8000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        try {
            t.getPitch(buf, db, rate);
            FAIL() << rate;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid parameters") << rate;
        }
    }
    // 2000 to 3999 Hz run without decimation.
    const auto tone = testsignals::Tone(220.0, 1.0, 3000.0);
    const auto out = t.getPitch(tone, db, 3000.0f);
    ASSERT_GT(out.size(), 10u);
    for (std::size_t i = 2; i + 2 < out.size(); ++i) EXPECT_EQ(Ext::HerzToMidi(out[i]), 57) << i;
}

TEST(FrontEnd, StreamingBlockAccounting) {
    const auto x = testsignals::VoiceLike(2.0, 16000.0, 4);
    std::vector<float> ring(16000);
    std::copy(x.begin(), x.begin() + 16000, ring.begin());
    RAPT t;
    float db = 0;
    int end = 4000;
    // The first call of a stream with no more than buffsize samples analyses them but consumes nothing.
    end = 3000;
    t.getPitch(ring, 0, end, db, 16000.0f, true, false);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(db, -160.0f);
    EXPECT_FALSE(t.IsFirst());
    // Waiting: up to buffsize samples return nothing.
    end = 3421;
    auto list = t.getPitch(ring, 0, end, db, 16000.0f, true, false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(end, 0);
    EXPECT_EQ(db, -160.0f);
    // 4000 available: one block, 2880 consumed, 1120 left.
    end = 4000;
    t.getPitch(ring, 0, end, db, 16000.0f, true, false);
    EXPECT_EQ(end, 2880);
    EXPECT_GT(db, -60.0f);
    // 7000 available: two blocks.
    end = (2880 + 7000) % 16000;
    t.getPitch(ring, 2880, end, db, 16000.0f, true, false);
    EXPECT_EQ(end, 2880 + 5760);
    // A last call analyses the rest and ends the stream.
    end = (8640 + 2000) % 16000;
    t.getPitch(ring, 8640, end, db, 16000.0f, true, true);
    EXPECT_EQ(end, 8640);
    EXPECT_TRUE(t.IsFirst());
    EXPECT_EQ(t.WindowStatCount(), 0u);
}

TEST(FrontEnd, WrappedStretchEqualsContiguousOne) {
    const auto x = testsignals::VoiceLike(1.0, 16000.0, 8);
    const int n = 9000, at = 12000;
    std::vector<float> ring(16000, 0.0f), flat(x.begin(), x.begin() + n);
    for (int i = 0; i < n; ++i) ring[(at + i) % 16000] = x[i];
    RAPT a, b;
    float dba = 0, dbb = 0;
    int end = (at + n) % 16000;
    const auto wrapped = a.getPitch(ring, at, end, dba, 16000.0f, false, false);
    const auto straight = b.getPitch(flat, dbb, 16000.0f);
    EXPECT_EQ(wrapped, straight);
    EXPECT_EQ(dba, dbb);
    EXPECT_EQ(end, (at + 2 * 2880) % 16000);
}

TEST(FrontEnd, SilenceIsUnvoicedAtMinusInfinityDecibels) {
    RAPT t;
    float db = 0;
    std::vector<float> zeros(16000, 0.0f);
    const auto out = t.getPitch(zeros, db, 16000.0f);
    EXPECT_EQ(out.size(), 64u);
    for (float f : out) EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(std::isinf(db) && db < 0);
}

TEST(FrontEnd, ReinitialisingWhileStreamingIsReported) {
    const auto x = testsignals::VoiceLike(1.0, 16000.0, 2);
    RAPT t;
    float db = 0;
    int end = 5000;
    Debug::StartCapture();
    t.getPitch(x, 0, end, db, 16000.0f, true, false);
    EXPECT_EQ(Debug::TakeCaptured(), "");
    t.getPitch(x, db, 16000.0f);
    EXPECT_EQ(Debug::TakeCaptured(), "warning: Re-initialising while streaming!\n");
    // A stream that changes its rate midway starts over instead of mixing frame shapes.
    end = 6000;
    t.getPitch(x, 0, end, db, 16000.0f, true, false);
    end = 9000;
    EXPECT_NO_THROW(t.getPitch(x, 2880, end, db, 8000.0f, true, false));
    EXPECT_EQ(Debug::TakeCaptured(), "warning: Re-initialising while streaming!\n");
    Debug::SetSinkStderr();
}

// Steady harmonic tones from A1 (55 Hz) up come out on their own note. The note above
// 740 Hz has a lag of 20.4 samples, at the very edge of the searched range, where no peak
// can be found, so it is not part of the sweep.
TEST(FrontEnd, ToneSweepLandsOnTheRightNote) {
    for (int midi = 33; midi <= 78; ++midi) {
        const auto tone = testsignals::Tone(testsignals::MidiHz(midi), 0.6, 16000.0, 0.4, 6);
        RAPT t;
        float db = 0;
        const auto out = t.getPitch(tone, db, 16000.0f);
        ASSERT_GT(out.size(), 20u);
        int right = 0;
        for (std::size_t i = 2; i + 2 < out.size(); ++i) right += Ext::HerzToMidi(out[i]) == midi;
        EXPECT_EQ(right, static_cast<int>(out.size()) - 4) << "MIDI " << midi;
    }
}

TEST(FrontEnd, StreamingMatchesTheWholeArray) {
    const auto voice = testsignals::VoiceLike(6.0, 16000.0, 21);
    RAPT whole;
    float db = 0;
    const auto ref = whole.getPitch(voice, db, 16000.0f);

    // A first stretch longer than a block: the stream is the same computation as the whole array.
    RAPT s1;
    const auto big = ReplayAsMicrophone(s1, voice, 16000, 4000);
    EXPECT_EQ(big.f0, ref);

    // Game-frame sized stretches: the first call sees too little to consume and its frames are
    // dropped, so only the start of the track may differ.
    RAPT s2;
    const auto mic = ReplayAsMicrophone(s2, voice, 16000, 267);
    ASSERT_EQ(mic.f0.size(), ref.size());
    int differ = 0;
    for (std::size_t i = 0; i < ref.size(); ++i)
        if (mic.f0[i] != ref[i]) {
            ++differ;
            EXPECT_LT(i, 20u) << "frames after the first 0.3 s must agree";
        }
    EXPECT_GT(mic.calls, 20);
    EXPECT_EQ(s2.ForcedRingOutputs(), 0);
    // The voiced frames carry the melody's notes.
    std::map<int, int> notes;
    for (float f : ref)
        if (f > 0) ++notes[Ext::HerzToMidi(f)];
    EXPECT_GT(notes.size(), 3u);
}

TEST(FrontEnd, BadInputNeverCrashes) {
    testsignals::Rng rng(99);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              0.0f};
    for (int round = 0; round < 30; ++round) {
        const int n = 659 + static_cast<int>(rng.Uniform(0, 12000));
        const float rate = round % 3 == 0 ? 2000.0f + static_cast<float>(rng.Uniform(0, 2000))
                                          : static_cast<float>(rng.Uniform(4000, 48000));
        std::vector<float> x(static_cast<std::size_t>(n));
        for (float& v : x) v = static_cast<float>(rng.Uniform(-1, 1) * (round % 2 ? 1 : 10));
        if (round % 4 == 1)
            for (int k = 0; k < 20; ++k) x[static_cast<std::size_t>(rng.Uniform(0, n))] = specials[k % 6];
        RAPT t;
        float db = 0;
        if (n < RAPT::RequiredSampleCount(rate)) {
            EXPECT_THROW(t.getPitch(x, db, rate), std::invalid_argument);
            continue;
        }
        const auto out = t.getPitch(x, db, rate);
        for (float f : out) EXPECT_TRUE(std::isnan(f) || f == 0.0f || (f > 0.0f && f < rate));
        int end = static_cast<int>(rng.Uniform(0, n));
        const int start = static_cast<int>(rng.Uniform(0, n));
        try {
            t.getPitch(x, start, end, db, rate, true, round % 5 == 0);
        } catch (const std::invalid_argument&) {}
    }
}
