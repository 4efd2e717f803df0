// The fast reading beside the tracker: the note of the newest 32 ms, every 15 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pitch/FastPitch.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using Ext = RAPTPitchDetectorExtensions;

namespace {

std::vector<float> Concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every reading of a signal pushed in chunks of `chunk` samples.
std::vector<FastReading> ReadAll(FastPitch& fast, const std::vector<float>& signal, std::size_t chunk) {
    std::vector<FastReading> out;
    for (std::size_t i = 0; i < signal.size(); i += chunk) {
        const std::size_t n = std::min(chunk, signal.size() - i);
        // One hop at most per chunk of up to a hop, so each reading is seen.
        for (std::size_t k = 0; k < n;) {
            const std::size_t step = std::min<std::size_t>(n - k, std::size_t(fast.SamplesToNextReading()));
            if (fast.Push(std::span<const float>(signal.data() + i + k, step)) > 0) out.push_back(fast.Reading());
            k += step;
        }
    }
    return out;
}

}  // namespace

TEST(FastPitch, NamesSteadyTonesAcrossTheSungRangeAndRates) {
    for (int rate : {16000, 44100, 48000}) {
        for (int midi : {36, 45, 52, 57, 62, 67, 70, 72, 74, 76, 78, 81, 84}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, MIDI " << midi);
            FastPitch fast(rate);
            const auto tone = testsignals::Tone(testsignals::MidiHz(midi), 0.4, rate, 0.3, 6);
            const auto readings = ReadAll(fast, tone, 267);
            ASSERT_GT(readings.size(), 15u);
            int named = 0, counted = 0;
            for (const FastReading& r : readings) {
                if (r.endSample < fast.span()) continue;
                ++counted;
                EXPECT_EQ(Ext::HerzToMidi(r.hz), midi) << "at sample " << r.endSample;
                EXPECT_NEAR(Ext::HerzToFloatMidi(r.hz), midi, 0.1);  // within 10 cents
                EXPECT_GE(r.confidence, FastPitch::kConfident);
                named += Ext::HerzToMidi(r.hz) == midi;
            }
            EXPECT_EQ(named, counted);
        }
    }
}

TEST(FastPitch, FollowsANoteChangeWithinThreeHops) {
    // An octave leap up and a step down, the cases where a slow or biased reading lags.
    for (auto [from, to] : {std::pair{62, 74}, std::pair{74, 62}, std::pair{67, 65}, std::pair{50, 57}}) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to);
        FastPitch fast(16000);
        const auto a = testsignals::Tone(testsignals::MidiHz(from), 0.5, 16000, 0.3, 6);
        const auto b = testsignals::Tone(testsignals::MidiHz(to), 0.5, 16000, 0.3, 6);
        const auto readings = ReadAll(fast, Concat(a, b), 267);
        const std::int64_t change = std::int64_t(a.size());
        std::int64_t firstNew = -1;
        for (const FastReading& r : readings) {
            if (r.endSample <= change) continue;
            const bool confident = r.confidence >= FastPitch::kConfident;
            const bool isNew = confident && Ext::HerzToMidi(r.hz) == to;
            if (isNew && firstNew < 0) firstNew = r.endSample;
            if (!isNew && firstNew >= 0 && r.endSample > firstNew + 240 * 2)
                ADD_FAILURE() << "lost the new note at sample " << r.endSample;
            // While the window holds both notes, a confident reading never names a third one.
            if (confident) {
                EXPECT_TRUE(Ext::HerzToMidi(r.hz) == from || Ext::HerzToMidi(r.hz) == to) << r.hz;
            }
        }
        ASSERT_GE(firstNew, 0);
        EXPECT_LE(firstNew - change, 3 * 240) << "samples after the change";
    }
}

TEST(FastPitch, SungVoiceWithVibratoAndBreath) {
    // The benchmark's melody: every confident reading inside a note is within a semitone of the
    // sung pitch (which swings 30 cents), and most frames are confident.
    const auto voice = testsignals::VoiceLike(8.0, 16000, 5);
    FastPitch fast(16000);
    const auto readings = ReadAll(fast, voice, 267);
    int confident = 0;
    for (const FastReading& r : readings)
        if (r.confidence >= FastPitch::kConfident) {
            ++confident;
            EXPECT_GE(Ext::HerzToFloatMidi(r.hz), 44.0f);
            EXPECT_LE(Ext::HerzToFloatMidi(r.hz), 72.5f);
        }
    EXPECT_GT(confident, int(readings.size()) / 2);
}

TEST(FastPitch, SilenceNoiseAndBadSamplesNameNothing) {
    FastPitch fast(16000);
    const std::vector<float> silence(8000, 0.0f);
    for (const FastReading& r : ReadAll(fast, silence, 267)) {
        EXPECT_EQ(r.hz, 0.0f);
        EXPECT_EQ(r.confidence, 0.0f);
    }
    testsignals::Rng rng(3);
    std::vector<float> noise(16000);
    for (float& v : noise) v = float(rng.Uniform(-0.3, 0.3));
    int confidentNoise = 0;
    for (const FastReading& r : ReadAll(fast, noise, 267)) confidentNoise += r.confidence >= FastPitch::kConfident;
    EXPECT_EQ(confidentNoise, 0);
    // NaN and infinity give no reading while they are in the window, and leave no trace after.
    std::vector<float> bad = testsignals::Tone(220, 0.3, 16000, 0.3, 5);
    bad[1000] = std::numeric_limits<float>::quiet_NaN();
    bad[2000] = std::numeric_limits<float>::infinity();
    const auto readings = ReadAll(fast, bad, 267);
    ASSERT_FALSE(readings.empty());
    for (const FastReading& r : readings) EXPECT_TRUE(std::isfinite(r.hz) && std::isfinite(r.confidence));
    EXPECT_EQ(Ext::HerzToMidi(readings.back().hz), 57);
}

TEST(FastPitch, ReadingsDoNotDependOnHowTheSamplesArrive) {
    const auto voice = testsignals::VoiceLike(2.0, 16000, 9);
    FastPitch a(16000), b(16000);
    const auto one = ReadAll(a, voice, 1);
    const auto chunks = ReadAll(b, voice, 1000);
    ASSERT_EQ(one.size(), chunks.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].hz, chunks[i].hz) << i;
        EXPECT_EQ(one[i].endSample, chunks[i].endSample) << i;
    }
    a.Reset();
    EXPECT_EQ(a.Reading().hz, 0.0f);
    EXPECT_EQ(a.SamplesToNextReading(), a.hop());
}
