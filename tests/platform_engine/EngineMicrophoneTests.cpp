/*
 * Tests the headless microphone, whose recording advances with the engine's frames instead of real
 * time. Each test picks a source (a generator function, a WAV file, pushed samples or leaked mixer
 * output), starts a one-second buffer at 16 kHz, steps frames and inspects the buffer by sample
 * index. The last test covers a microphone that is not available.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <cmath>

#include "EngineFixture.h"
#include "platform/audio/RecordingPermission.h"
#include "platform/engine/AudioSource.h"

using namespace puffkin;
using namespace puffkin::test;

TEST_F(EngineTest, HeadlessMicrophoneRecordsExactlyAsFastAsTheClock) {
    auto& mic = backend.microphone();
    mic.SetGenerator([](double t) { return float(std::sin(2 * M_PI * 440 * t)); });
    ASSERT_TRUE(mic.Start(1, 16000));
    EXPECT_TRUE(mic.IsRecording());
    EXPECT_EQ(mic.SampleCount(), 16000);
    Frames(1);
    EXPECT_EQ(mic.GetPosition(), 266);  // 16000 / 60 = 266.67
    Frames(2);
    EXPECT_EQ(mic.GetPosition(), 800);  // three frames: 0.05 s exactly
    // 3600 frames in all give 960000 samples, exactly 60 turns of the 16000-sample buffer, hence
    // position 0 below. Rounding each frame down to 266 would lose 2400 samples over that minute.
    Frames(60 * 60 - 3);                // one minute: no drift, the position wraps around the one-second buffer
    EXPECT_EQ(mic.totalSamplesRecorded(), 60 * 16000);
    EXPECT_EQ(mic.GetPosition(), 0);
    std::vector<float> data;
    mic.GetData(data);
    ASSERT_EQ(data.size(), 16000u);
    // Sample k of the buffer was written at time (59 * 16000 + k) / 16000.
    for (int k : {0, 1, 100, 15999})
        EXPECT_NEAR(data[k], std::sin(2 * M_PI * 440 * (double(59 * 16000 + k) / 16000)), 1e-4) << k;
    mic.End();
    EXPECT_FALSE(mic.IsRecording());
    EXPECT_EQ(mic.GetPosition(), 0);
}

TEST_F(EngineTest, HeadlessMicrophoneFromAWavFileAtAnotherRateThenSilence) {
    std::string path = std::string(PUFFKIN_TEST_TMP) + "/tone44k.wav";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<float> frames(44100 / 2 * 2);  // half a second, stereo
        for (int i = 0; i < 44100 / 2; ++i) {
            float s = 0.5f * float(std::sin(2 * M_PI * 220 * i / 44100.0));
            frames[2 * i] = s;
            frames[2 * i + 1] = s;
        }
        sf_writef_float(f, frames.data(), 44100 / 2);
        sf_close(f);
    }
    auto& mic = backend.microphone();
    ASSERT_TRUE(mic.SetWavFile(path));
    ASSERT_TRUE(mic.Start(1, 16000));
    // 15 frames fill samples 0 to 3999 at 16 kHz, which is why the checks below look at that
    // region.
    Frames(15);  // a quarter of a second
    std::vector<float> data;
    mic.GetData(data);
    // The 220 Hz tone arrives at 16 kHz with its amplitude.
    float peak = 0;
    // Starts at 1000 to leave out the onset of the tone.
    for (int i = 1000; i < 4000; ++i) peak = std::max(peak, std::fabs(data[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    // Zero crossings: 220 Hz = 2 * 220 crossings per second.
    int crossings = 0;
    for (int i = 1001; i < 4001; ++i) crossings += (data[i - 1] < 0) != (data[i] < 0);
    // 3000 samples are 0.1875 s, so 82.5 sign changes are expected. A file played without rate
    // conversion would give a clearly different count.
    EXPECT_NEAR(crossings, 2 * 220 * 3000 / 16000.0, 2);
    EXPECT_FALSE(mic.SourceExhausted());
    // 45 frames make 12000 samples, while the half-second file covers the first 8000. The check
    // from 9000 leaves room for the end of the resampled tone.
    Frames(30);  // past the end of the file: silence
    EXPECT_TRUE(mic.SourceExhausted());
    mic.GetData(data);
    for (int i = 9000; i < 12000; ++i) ASSERT_EQ(data[i], 0.0f) << i;
}

TEST_F(EngineTest, HeadlessMicrophonePushedSamplesAndMixerLeak) {
    auto& mic = backend.microphone();
    // Pushed before Start: the samples must wait and then open the recording. The first frame
    // takes 266 samples, so the 100 pushed ones are followed by silence.
    mic.PushSamples(std::vector<float>(100, 0.25f));
    ASSERT_TRUE(mic.Start(1, 16000));
    Frames(1);
    std::vector<float> data;
    mic.GetData(data);
    EXPECT_EQ(data[99], 0.25f);
    EXPECT_EQ(data[100], 0.0f);

    // A playing clip leaks into the microphone at the chosen gain.
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 48000;
    clip->samples.assign(48000, 0.5f);
    mic.SetMixerLeakGain(0.5f);
    auto& src = engine.CreateObject("speaker").AddComponent<AudioSource>();
    src.clip = clip;
    src.Play();
    Frames(6);
    mic.GetData(data);
    int pos = mic.GetPosition();
    // Seven frames put the position at 1866, so this reads sample 1666, recorded while the clip
    // was playing.
    float leaked = data[pos - 200];
    // Full leak would be 0.5 * 0.5 = 0.25. The upper limit allows a little over that; the lower
    // one just asks for a clear signal.
    EXPECT_GT(leaked, 0.05f);
    EXPECT_LT(leaked, 0.26f);
}

TEST_F(EngineTest, UnavailableMicrophoneDeniesPermissionAndStart) {
    Debug::StartCapture();
    auto& mic = backend.microphone();
    RecordingPermission perm(mic);
    bool granted = false;
    EXPECT_TRUE(perm.HasUserAuthorizedPermission(RecordingPermission::kMicrophone));
    // The callback runs before the call returns, as granted is checked on the next line.
    perm.RequestUserPermission(RecordingPermission::kMicrophone, [&] { granted = true; });
    EXPECT_TRUE(granted);
    mic.SetAvailable(false);
    granted = false;
    EXPECT_FALSE(perm.HasUserAuthorizedPermission(RecordingPermission::kMicrophone));
    // A refusal does not call the callback at all, so granted keeps its reset value.
    perm.RequestUserPermission(RecordingPermission::kMicrophone, [&] { granted = true; });
    EXPECT_FALSE(granted);
    EXPECT_FALSE(mic.Start(1, 16000));
    std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_EQ(log.find("android"), std::string::npos) << "the phone's permission name means nothing here: " << log;
    EXPECT_NE(log.find("Recording is not possible: " + mic.UnavailableNotice()), std::string::npos) << log;
    EXPECT_NE(log.find("No microphone available"), std::string::npos) << log;
}
