// The headless backend mixes what the game plays into the microphone, as a phone's speaker leaks
// into its own microphone: at the chosen gain, in time with the sound, at the pitch it is played,
// on top of whatever the microphone hears itself.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "EngineFixture.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/engine/AudioSource.h"

namespace puffkin::test {
namespace {

constexpr int kMicRate = 16000;
constexpr double kPi = 3.14159265358979323846;

std::shared_ptr<AudioClip> Sine(double hz, float amplitude, double seconds, int rate = 44100) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->samples.resize(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < clip->samples.size(); ++i)
        clip->samples[i] = amplitude * float(std::sin(2 * kPi * hz * double(i) / rate));
    return clip;
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

// Amplitude of the component at hz (the window should hold whole periods of it).
double ToneAmplitude(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
    std::complex<double> s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * std::polar(1.0, -2 * kPi * hz * double(i) / kMicRate);
    return 2 * std::abs(s) / double(to - from);
}

double ZeroCrossingHz(const std::vector<float>& x, std::size_t from, std::size_t to) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings * 0.5 * kMicRate / double(to - from);
}

struct SpeakerLeakMixing : EngineTest {
    HeadlessMicrophone& mic = backend.microphone();
    AudioSource* speaker = nullptr;

    void SetUp() override {
        Debug::SetSilent(true);
        ASSERT_TRUE(mic.Start(4, kMicRate));  // the tests stay under 4 s: buffer index = sample index
        speaker = &engine.CreateObject("speaker").AddComponent<AudioSource>();
        Frames(6);
    }
    void TearDown() override { Debug::SetSilent(false); }
    // Plays the clip now and returns the microphone sample at which it started.
    std::size_t Play(ClipPtr clip, float rate = 1) {
        speaker->clip = std::move(clip);
        speaker->SetPitch(rate);
        speaker->Play();
        return std::size_t(mic.totalSamplesRecorded());
    }
    std::vector<float> Recorded() {
        std::vector<float> data;
        mic.GetData(data);
        data.resize(std::size_t(mic.totalSamplesRecorded()));
        return data;
    }
};

TEST_F(SpeakerLeakMixing, APianoNoteArrivesAtTheGainTimesItsLevel) {
    const ClipPtr note = engine.Clips().Load("piano/A4.ogg");
    ASSERT_TRUE(note && note->LengthSeconds() > 1) << "content/piano/A4.ogg";
    ASSERT_EQ(note->channels, 1);
    // The note's own level over 0.1 s to 0.6 s after its onset.
    std::vector<float> own(note->samples.begin() + std::ptrdiff_t(note->sampleRate / 10),
                           note->samples.begin() + std::ptrdiff_t(note->sampleRate * 6 / 10));
    const double ownRms = Rms(own, 0, own.size());
    ASSERT_GT(ownRms, 0.01);

    for (float gain : {0.1f, 0.25f, 1.0f}) {
        SCOPED_TRACE(gain);
        mic.SetMixerLeakGain(gain);
        const std::size_t start = Play(note);
        Frames(45);
        const auto data = Recorded();
        const double leaked = Rms(data, start + kMicRate / 10, start + kMicRate * 6 / 10);
        EXPECT_NEAR(20 * std::log10(leaked / (gain * ownRms)), 0.0, 0.5);  // within half a dB
        // The tracker hears an A4: most of the energy lies at 440 Hz.
        EXPECT_GT(ToneAmplitude(data, start + kMicRate / 10, start + kMicRate * 6 / 10, 440), gain * ownRms * 0.5);
        speaker->Stop();
        Frames(30);
    }
}

TEST_F(SpeakerLeakMixing, ATonePlayedFasterLeaksAtItsNewPitchAndExactGain) {
    mic.SetMixerLeakGain(0.5f);
    const std::size_t start = Play(Sine(440, 0.5f, 1.5), std::pow(2.0f, 3.0f / 12));  // C5
    Frames(40);
    const auto data = Recorded();
    const std::size_t from = start + 800, to = start + 8800;
    EXPECT_NEAR(ZeroCrossingHz(data, from, to), 523.25, 523.25 * 0.005);
    EXPECT_NEAR(Rms(data, from, to), 0.5 * 0.5 / std::sqrt(2.0), 0.005);
}

TEST_F(SpeakerLeakMixing, TheLeakAddsToWhatTheMicrophoneHears) {
    mic.SetGenerator([](double t) { return 0.3f * float(std::sin(2 * kPi * 200 * t)); });
    Frames(2);
    mic.SetMixerLeakGain(0.5f);
    const std::size_t start = Play(Sine(1000, 0.5f, 1.5, 48000));
    Frames(40);
    const auto data = Recorded();
    const std::size_t from = start + 800, to = start + 8800;  // whole periods of both tones
    EXPECT_NEAR(ToneAmplitude(data, from, to, 200), 0.3, 0.006);
    EXPECT_NEAR(ToneAmplitude(data, from, to, 1000), 0.25, 0.005);
}

TEST_F(SpeakerLeakMixing, TheLeakFollowsTheSoundInTimeAndStopsWithIt) {
    mic.SetMixerLeakGain(0.5f);
    Frames(3);
    const std::size_t before = std::size_t(mic.totalSamplesRecorded());
    const std::size_t start = Play(Sine(440, 0.5f, 2.0));
    Frames(20);
    speaker->Stop();
    const std::size_t stopped = std::size_t(mic.totalSamplesRecorded());
    Frames(20);
    const auto data = Recorded();
    for (std::size_t i = 0; i < before; ++i) ASSERT_EQ(data[i], 0.0f) << i;
    // Heard within one frame of the start, gone within one frame (and the short fade) of the stop.
    const std::size_t frame = kMicRate / 60 + 1;
    std::size_t first = start;
    while (first < data.size() && data[first] == 0.0f) ++first;
    EXPECT_LE(first, start + frame);
    EXPECT_GT(Rms(data, start + frame, stopped), 0.1);
    const std::size_t quiet = stopped + frame + kMicRate / 100;
    for (std::size_t i = quiet; i < data.size(); ++i) ASSERT_EQ(data[i], 0.0f) << i;

    // Gain 0 turns it off.
    mic.SetMixerLeakGain(0);
    const std::size_t again = Play(Sine(440, 0.5f, 1.0));
    Frames(20);
    const auto off = Recorded();
    for (std::size_t i = again; i < off.size(); ++i) ASSERT_EQ(off[i], 0.0f) << i;
}

}  // namespace
}  // namespace puffkin::test
