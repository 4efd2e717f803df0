// The capture loop on the headless engine: a WAV-fed microphone, the deterministic clock
// stepped at 60 frames per second.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>
#include <filesystem>

#include "pitch/FastPitch.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/system/Log.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;
using Ext = RAPTPitchDetectorExtensions;

namespace {

struct Received {
    std::vector<float> f0;
    int samples;
    float db;
    double time;
};

struct MicLoop : ::testing::Test {
    HeadlessBackend backend;
    Engine engine{backend};
    MicrophonePitchDetector* det = nullptr;
    std::vector<Received> events;
    std::filesystem::path wav;

    void SetUp() override {
        // A 4 s, 220 Hz sung-like tone at 44.1 kHz stereo; the microphone resamples it.
        wav = std::filesystem::temp_directory_path() / ("puffkin-mic-" + std::to_string(::getpid()) + ".wav");
        const auto tone = testsignals::Tone(220.0, 4.0, 44100.0, 0.4, 5);
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<float> st;
        for (float v : tone) {
            st.push_back(v);
            st.push_back(v);
        }
        sf_writef_float(f, st.data(), static_cast<sf_count_t>(tone.size()));
        sf_close(f);
        ASSERT_TRUE(backend.microphone().SetWavFile(wav.string()));
        det = &engine.CreateObject("MicrophonePitchDetector").AddComponent<MicrophonePitchDetector>();
        det->onPitchDetected += [this](const std::vector<float>& f0, int samples, float db) {
            events.push_back({f0, samples, db, engine.Time()});
        };
    }
    void TearDown() override { std::filesystem::remove(wav); }
    void Frames(int n) { engine.StepFrames(n, 1.0 / 60); }
};

}  // namespace

TEST_F(MicLoop, DetectorIsBuiltForTheMicrophoneRate) {
    RAPTPitchDetector& t = det->Detector();
    EXPECT_EQ(&t, &det->Detector());
    EXPECT_EQ(t.par.freq(), 16000.0f);
    EXPECT_EQ(t.par.minF0(), 50.0f);
    EXPECT_EQ(t.par.maxF0(), 800.0f);
    EXPECT_EQ(RAPTPitchDetector::RequiredSampleCount(static_cast<float>(det->micSampleRate)), 659);
}

TEST_F(MicLoop, EventRhythmAndContent) {
    det->Record(true);
    EXPECT_TRUE(det->Record());
    Frames(60 * 3);
    ASSERT_GE(events.size(), 14u);
    // Nothing is consumed until more than 3421 samples are pending: the first event comes at
    // 3422 / 16000 s or the frame after, with 2880 samples.
    EXPECT_EQ(events[0].samples, 2880);
    EXPECT_GE(events[0].time, 3422.0 / 16000.0);
    EXPECT_LE(events[0].time, 3422.0 / 16000.0 + 1.0 / 60 + 1e-9);
    long consumed = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].samples, 2880) << i;
        consumed += events[i].samples;
        if (i > 0) {
            EXPECT_NEAR(events[i].time - events[i - 1].time, 0.18, 1.0 / 60 + 1e-9) << i;
        }
        EXPECT_GT(events[i].db, -20.0f);
        EXPECT_LT(events[i].db, 0.0f);
    }
    // The one-second buffer wrapped twice meanwhile; every stretch still came whole.
    EXPECT_GT(consumed, 2 * 16000);
    std::size_t frames = 0;
    for (std::size_t i = 1; i < events.size(); ++i) {
        frames += events[i].f0.size();
        for (std::size_t k = 0; k < events[i].f0.size(); ++k)
            EXPECT_EQ(Ext::HerzToMidi(events[i].f0[k]), 57) << i << ":" << k;  // A3
    }
    // One 15 ms frame per 240 consumed samples, give or take the frames still pending.
    EXPECT_NEAR(static_cast<double>(frames), (consumed - 2880) / 240.0, 25.0);
}

TEST_F(MicLoop, FastReadingsComeEveryHopBesideTheTrackersEvents) {
    std::vector<std::pair<FastReading, double>> fast;
    det->onFastPitch += [&](const FastReading& r) { fast.emplace_back(r, engine.Time()); };
    det->Record(true);
    Frames(60 * 2);
    // A hop is 240 samples, a frame 266.7: a reading at nearly every frame, the newest hop's.
    ASSERT_GE(fast.size(), 110u);
    for (std::size_t i = 1; i < fast.size(); ++i) {
        EXPECT_GT(fast[i].first.endSample, fast[i - 1].first.endSample);
        EXPECT_EQ(fast[i].first.endSample % 240, 0);
        // Never more than one hop behind the microphone.
        EXPECT_LE(fast[i].second * 16000.0 - double(fast[i].first.endSample), 240.0 + 16000.0 / 60 + 1) << i;
    }
    // The tone's note once the first window is full (52 ms), long before the tracker's first event.
    for (const auto& [r, t] : fast) {
        if (r.endSample < 1000) continue;
        EXPECT_EQ(Ext::HerzToMidi(r.hz), 57) << r.endSample;
    }
    EXPECT_LT(fast[4].second, events.front().time);
}

TEST_F(MicLoop, StretchAcrossTheBufferEndIsOneEvent) {
    det->Record(true);
    // Step until the next event will wrap: its stretch starts before and ends after index 0.
    long consumedBefore = 0;
    while (true) {
        const std::size_t n = events.size();
        Frames(1);
        if (events.size() > n) {
            consumedBefore += events.back().samples;
            if (consumedBefore % 16000 > 16000 - 2880) break;
        }
        ASSERT_LT(engine.Time(), 10.0);
    }
    const std::size_t n = events.size();
    while (events.size() == n) Frames(1);
    EXPECT_EQ(events.back().samples, 2880);  // 16000 - start samples before the end, the rest after
    EXPECT_FALSE(events.back().f0.empty());
}

TEST_F(MicLoop, StoppingWithLittlePendingEndsWithoutAnEvent) {
    det->Record(true);
    while (events.size() < 3) Frames(1);
    const std::size_t n = events.size();
    det->Record(false);          // right after an event: 541 + at most one frame of samples pending
    EXPECT_TRUE(det->Record());  // the device stops when the loop takes its next step
    Frames(30);
    EXPECT_EQ(events.size(), n);
    EXPECT_FALSE(det->Record());
    EXPECT_FALSE(backend.microphone().IsRecording());
    EXPECT_TRUE(det->Detector().IsFirst());  // the last call ended the stream
    EXPECT_EQ(det->RunsActive(), 0);
    // A new run starts a new stream, and its first event again carries one block.
    det->ToggleRecord();
    EXPECT_TRUE(det->Record());
    Frames(60);
    ASSERT_GT(events.size(), n);
    EXPECT_EQ(events[n].samples, 2880);
    det->ToggleRecord();
    Frames(5);
    EXPECT_FALSE(det->Record());
}

TEST_F(MicLoop, RecordTwiceStartsOneLoopStartMicTwiceStartsTwo) {
    det->Record(true);
    det->Record(true);
    EXPECT_EQ(det->RunsStarted(), 1);
    EXPECT_EQ(engine.Routines().Count(), 1u);
    det->StopMic();
    Frames(10);
    EXPECT_EQ(engine.Routines().Count(), 0u);
    det->StartMic();
    det->StartMic();
    EXPECT_EQ(det->RunsStarted(), 3);
    EXPECT_EQ(engine.Routines().Count(), 2u);
    det->StopMic();
    Frames(10);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(MicLoop, NoMicrophoneNoEventsAndOneClearLine) {
    backend.microphone().SetAvailable(false);
    Debug::StartCapture();
    det->Record(true);
    Frames(60);
    const std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(det->Record());
    EXPECT_EQ(det->RunsActive(), 0) << "the loop gives up instead of waiting on a device that never started";
    EXPECT_NE(log.find("Microphone could not be started"), std::string::npos) << log;
}

TEST_F(MicLoop, UnusableRateStopsTheLoopInsteadOfTheGame) {
    det->micSampleRate = 1000;
    Debug::StartCapture();
    det->Record(true);
    EXPECT_NO_THROW(Frames(60));
    const std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(det->Record());
    EXPECT_NE(log.find("Pitch detection stopped: Invalid parameters"), std::string::npos) << log;
}

TEST_F(MicLoop, DestroyingTheObjectReleasesTheDevice) {
    det->Record(true);
    Frames(30);
    ASSERT_TRUE(backend.microphone().IsRecording());
    engine.Destroy(det->gameObject());
    Frames(1);
    EXPECT_FALSE(backend.microphone().IsRecording());
}
