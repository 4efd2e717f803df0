/*
 * Pins the conversions between hertz, MIDI numbers and note names, then the helpers that clean up
 * and summarise lists of notes. A frame without pitch travels as UndefinedMidi, and the cases
 * follow that marker from the conversion into the printed text and the glitch filter. Expected
 * values are mostly exact, since rounding direction, ties and leftover elements are what is being
 * fixed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "pitch/RAPTPitchDetectorExtensions.h"

using Ext = puffkin::RAPTPitchDetectorExtensions;

TEST(Conversions, HerzAndMidi) {
    EXPECT_EQ(Ext::HerzToMidi(440.0f), 69);
    EXPECT_EQ(Ext::HerzToMidi(261.63f), 60);
    // This is INT_MIN, spelled as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(Ext::HerzToMidi(0.0f), -2147483647 - 1);
    EXPECT_EQ(Ext::HerzToMidi(std::vector<float>{0.0f, 440.0f, 220.0f}),
              (std::vector<int>{Ext::UndefinedMidi, 69, 57}));
    // Exactly halfway between 69 and 70 (a quarter tone above A4) rounds to the even 70;
    // halfway between 68 and 69 to 68.
    EXPECT_FLOAT_EQ(Ext::HerzToFloatMidi(440.0f), 69.0f);
    for (auto [approxHz, half, rounded] : {std::tuple{452.893f, 69.5f, 70}, std::tuple{427.474f, 68.5f, 68}}) {
        // Starts slightly low and climbs one float at a time, so the first value to reach the half
        // is found without relying on a typed constant.
        float hz = approxHz * 0.9999f;
        while (Ext::HerzToFloatMidi(hz) < half) hz = std::nextafter(hz, 1000.0f);
        // Exact equality is needed: a value just above the half would round up anyway and prove
        // nothing about ties.
        ASSERT_EQ(Ext::HerzToFloatMidi(hz), half) << "no float lands exactly on the half";
        EXPECT_EQ(Ext::HerzToMidi(hz), rounded);
    }
    EXPECT_FLOAT_EQ(Ext::MidiToHerz(57), 220.0f);
    EXPECT_NEAR(Ext::MidiToHerz(60), 261.6256f, 1e-3);
    // Nothing that is not a frequency turns into a number.
    EXPECT_EQ(Ext::HerzToMidi(-5.0f), Ext::UndefinedMidi);
    EXPECT_EQ(Ext::HerzToMidi(std::numeric_limits<float>::quiet_NaN()), Ext::UndefinedMidi);
}

TEST(Conversions, NoteNames) {
    EXPECT_EQ(Ext::MidiToNote(69), "A4");
    EXPECT_EQ(Ext::MidiToNote(61), "C#4");
    // The octave is midi / 12 - 1, so 11 gives 0 - 1 = -1, and the minus sign is part of the name.
    EXPECT_EQ(Ext::MidiToNote(11), "B-1");
    EXPECT_EQ(Ext::MidiToNote(127), "G9");
    EXPECT_EQ(Ext::MidiToNote(Ext::UndefinedMidi), "?");
    EXPECT_EQ(Ext::NoteString({69}), "A4 midi:69 (440.0Hz)\n");
    EXPECT_EQ(Ext::NoteString({Ext::UndefinedMidi, 60}), "? midi:? (0.0Hz)\nC4 midi:60 (261.6Hz)\n");
}

TEST(Conversions, SequenceRoutines) {
    // 62 occurs three times, 60 twice and 64 once; the limit of 2 drops 64.
    EXPECT_EQ(Ext::GetDominantValues({60, 62, 62, 60, 64, 62}, 2), (std::vector<int>{62, 60}));
    EXPECT_EQ(Ext::GetDominantValues({64, 60, 60, 64}, 5), (std::vector<int>{64, 60}));  // ties: first seen

    std::vector<int> g = {60, 72, 60, 60, 61};
    Ext::RemoveGlitches(g, 3, 1);
    EXPECT_EQ(g, (std::vector<int>{60, 60, 60, 60, 61}));
    std::vector<int> wide = {60, 72, 73, 60, 60, 60};  // a two-value run is wider than 1
    Ext::RemoveGlitches(wide, 3, 1);
    EXPECT_EQ(wide, (std::vector<int>{60, 72, 73, 60, 60, 60}));
    std::vector<int> shortList = {60, 72};
    Ext::RemoveGlitches(shortList, 3, 1);
    EXPECT_EQ(shortList, (std::vector<int>{60, 72}));
    // The marker is treated like any other value, so a single unvoiced frame inside a note is
    // filled in.
    std::vector<int> unvoiced = {60, Ext::UndefinedMidi, 60, 60};
    Ext::RemoveGlitches(unvoiced, 3, 1);
    EXPECT_EQ(unvoiced, (std::vector<int>{60, 60, 60, 60}));

    // The second argument is the number of buckets: 5 / 2 = 2 values in each, (60 + 62) / 2 = 61
    // and (61 + 63) / 2 = 62, with 70 left over and ignored. Below, 0 acts as one bucket, whose
    // 60.5 is cut to 60.
    EXPECT_EQ(Ext::GetAverageBuckets({60, 62, 61, 63, 70}, 2), (std::vector<int>{61, 62}));
    EXPECT_EQ(Ext::GetAverageBuckets({60, 61}, 0), (std::vector<int>{60}));
    EXPECT_EQ(Ext::GetAverageBuckets({-3, -4}, 1), (std::vector<int>{-3}));  // truncates towards zero
    EXPECT_FLOAT_EQ(Ext::GetAverageDelta({60, 62, 61}), 1.0f);
    // An empty list gives 2 to the power of 31, not 0, so it cannot look like a perfectly steady
    // one.
    EXPECT_EQ(Ext::GetAverageDelta({}), 2147483648.0f);

    std::deque<std::vector<float>> q = {{1, 2}, {3}};
    EXPECT_EQ(Ext::CombinedSize(q), 3);
    EXPECT_EQ(Ext::CombinedArray(q), (std::vector<float>{1, 2, 3}));
    std::deque<std::vector<float>> one = {{4, 5}};
    EXPECT_EQ(Ext::CombinedArray(one), (std::vector<float>{4, 5}));
}
