#include <gtest/gtest.h>

#include <sndfile.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/HeadlessMicrophone.h"
#include "platform/system/Log.h"

using namespace puffkin;

namespace {

std::string TmpPath(const std::string& name) { return std::string(PUFFKIN_TEST_TMP) + "/" + name; }

void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
}
void Put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}

// A 16-bit mono PCM WAV whose header says what we like, followed by `frames` samples of a
// 440 Hz tone at that rate; dataBytes overrides the data chunk's size field.
std::string WriteWav(const std::string& name, std::uint32_t rate, std::uint32_t frames, std::uint32_t dataBytes = 0) {
    std::string body;
    for (std::uint32_t i = 0; i < frames; ++i)
        Put16(body, std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate))));
    std::string s = "RIFF";
    Put32(s, std::uint32_t(36 + body.size()));
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);  // PCM
    Put16(s, 1);  // mono
    Put32(s, rate);
    Put32(s, rate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes ? dataBytes : std::uint32_t(body.size()));
    s += body;
    const std::string path = TmpPath(name);
    std::ofstream(path, std::ios::binary) << s;
    return path;
}

std::string WriteTone(const std::string& name, int rate, int channels, double seconds, double hz) {
    const std::string path = TmpPath(name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    const int n = int(seconds * rate);
    std::vector<float> frames(std::size_t(n) * std::size_t(channels));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            frames[std::size_t(i * channels + c)] = 0.5f * float(std::sin(2 * M_PI * hz * i / rate));
    sf_writef_float(f, frames.data(), n);
    sf_close(f);
    return path;
}

}  // namespace

TEST(AudioFile, AbsurdHeaderRatesAreRefusedAtOnceWithTheRate) {
    Debug::SetSilent(true);
    // 100 Hz made a 4.7 MB file stand for 3 GB of resampled audio; the others are no recording.
    for (std::uint32_t rate : {1u, 100u, 3999u, 768001u, 2000000000u}) {
        const std::string path = WriteWav("rate-" + std::to_string(rate) + ".wav", rate, 20000);
        std::vector<float> out;
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadMonoAudio(path, 16000, out, error)) << rate;
        EXPECT_NE(error.find("sample rate of " + std::to_string(rate) + " Hz"), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(ClipLibrary::ReadFile(path)) << rate;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << rate;
    }
    // The ends of the band still read.
    for (std::uint32_t rate : {4000u, 8000u, 96000u}) {
        std::vector<float> out;
        std::string error;
        EXPECT_TRUE(ReadMonoAudio(WriteWav("ok-" + std::to_string(rate) + ".wav", rate, rate / 2), 16000, out, error))
            << rate << ": " << error;
        EXPECT_NEAR(double(out.size()), 8000.0, 2.0) << rate;
    }
}

TEST(AudioFile, ResampledInBlocksWithoutSeamsOrLostSamples) {
    // Three seconds of 44.1 kHz stereo cross many read blocks; a seam or a lost resampler tail
    // would show as a jump between neighbouring samples or a short result.
    const std::string path = WriteTone("tone3s.wav", 44100, 2, 3.0, 220.0);
    std::vector<float> out;
    std::string error;
    ASSERT_TRUE(ReadMonoAudio(path, 16000, out, error)) << error;
    EXPECT_NEAR(double(out.size()), 48000.0, 1.0);
    const double maxStep = 0.5 * 2 * M_PI * 220.0 / 16000.0;  // steepest slope of the tone, per sample
    for (std::size_t i = 200; i + 200 < out.size(); ++i) ASSERT_LE(std::fabs(out[i] - out[i - 1]), maxStep * 1.05) << i;
    float peak = 0;
    for (std::size_t i = 1000; i + 1000 < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    // At its own rate the file comes through sample for sample.
    ASSERT_TRUE(ReadMonoAudio(path, 44100, out, error)) << error;
    EXPECT_EQ(out.size(), 3u * 44100u);
}

TEST(AudioFile, ErrorsNameTheReason) {
    Debug::SetSilent(true);
    std::vector<float> out;
    std::string error;
    EXPECT_FALSE(ReadMonoAudio(TmpPath("no-such-voice.wav"), 16000, out, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    const std::string text = TmpPath("not-audio.wav");
    std::ofstream(text) << "these are words, not sound\n";
    EXPECT_FALSE(ReadMonoAudio(text, 16000, out, error));
    EXPECT_FALSE(error.empty());

    // Longer than allowed: refused instead of filling memory.
    EXPECT_FALSE(ReadMonoAudio(WriteTone("two-seconds.wav", 8000, 1, 2.0, 200), 16000, out, error, 1.0));
    EXPECT_NE(error.find("more than 1 s"), std::string::npos) << error;
    EXPECT_TRUE(out.empty());

    // The headless microphone passes the reason on and records silence.
    HeadlessMicrophone mic;
    EXPECT_FALSE(mic.SetWavFile(WriteWav("mic-100hz.wav", 100, 1000), &error));
    EXPECT_NE(error.find("100 Hz"), std::string::npos) << error;
    EXPECT_TRUE(mic.SourceExhausted());
}

TEST(AudioFile, AHeaderClaimingMoreDataThanThereIsReadsWhatIsThere) {
    // The data chunk claims 2 GB; the file holds 0.1 s.
    const std::string path = WriteWav("short-but-claims-more.wav", 16000, 1600, 0x7ffffff0u);
    std::vector<float> out;
    std::string error;
    ASSERT_TRUE(ReadMonoAudio(path, 16000, out, error)) << error;
    EXPECT_EQ(out.size(), 1600u);
    auto clip = ClipLibrary::ReadFile(path, &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->samples.size(), 1600u);
    EXPECT_EQ(clip->sampleRate, 16000);
}

// The game's piano and sounds are Ogg Vorbis: a clip decodes to the tone that was encoded, in mono
// and stereo, and a damaged file is refused with a reason instead of being played as noise.
TEST(ClipFiles, OggVorbisDecodesToTheEncodedToneAndDamageIsRefused) {
    struct Case {
        int channels, rate;
    };
    for (const Case c : {Case{1, 22050}, Case{2, 44100}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        const std::string path = std::string(PUFFKIN_TEST_TMP) + "/tone-" + std::to_string(c.channels) + ".ogg";
        const int frames = c.rate / 2;
        std::vector<float> pcm;
        for (int i = 0; i < frames; ++i) {
            const float s = 0.5f * float(std::sin(2 * M_PI * 440.0 * i / c.rate));
            pcm.push_back(s);
            if (c.channels == 2) pcm.push_back(0.5f * s);
        }
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f) << sf_strerror(nullptr);
        sf_writef_float(f, pcm.data(), frames);
        sf_close(f);

        std::string error;
        const auto clip = ClipLibrary::ReadFile(path, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->sampleRate, c.rate);
        EXPECT_NEAR(clip->LengthSeconds(), 0.5, 0.01);
        // Loudness of each channel and the tone's pitch (sign changes) survive the codec.
        double left = 0, right = 0;
        int crossings = 0;
        const std::size_t n = clip->samples.size() / std::size_t(c.channels);
        for (std::size_t i = 0; i < n; ++i) {
            const float l = clip->samples[i * std::size_t(c.channels)];
            left += double(l) * l;
            if (c.channels == 2) right += double(clip->samples[i * 2 + 1]) * clip->samples[i * 2 + 1];
            if (i > 0 && (clip->samples[(i - 1) * std::size_t(c.channels)] < 0) != (l < 0)) ++crossings;
        }
        EXPECT_NEAR(std::sqrt(left / double(n)), 0.5 / std::sqrt(2.0), 0.02);
        if (c.channels == 2) {
            EXPECT_NEAR(std::sqrt(right / double(n)), 0.25 / std::sqrt(2.0), 0.02);
        }
        EXPECT_NEAR(crossings, 440, 6);
    }

    const std::string damaged = std::string(PUFFKIN_TEST_TMP) + "/damaged.ogg";
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "OggS" << std::string(3000, '\x5a');
    }
    std::string error;
    EXPECT_FALSE(ClipLibrary::ReadFile(damaged, &error));
    EXPECT_FALSE(error.empty());
}

// A browser fetches some sounds after the first frame: they load as silence without a warning,
// and the same clips carry the sound once the files have come.
TEST(ClipFiles, SoundsExpectedLaterAreSilentUntilTheyArriveAndThenPlayInPlace) {
    const std::string folder = TmpPath("later/");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ClipLibrary clips;
    clips.ExpectLater(folder);
    Debug::StartCapture();
    const ClipPtr tone = clips.Load(folder + "tone.wav");
    const ClipPtr broken = clips.Load(folder + "broken.wav");
    const ClipPtr elsewhere = clips.Load(TmpPath("never-there.wav"));
    const std::string atStart = Debug::TakeCaptured();
    EXPECT_EQ(atStart.find("later/"), std::string::npos) << atStart;           // expected: no warning
    EXPECT_NE(atStart.find("never-there.wav"), std::string::npos) << atStart;  // not expected: warned
    ASSERT_TRUE(tone && broken);
    for (float s : tone->samples) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(clips.Arrived(folder), 2);

    std::filesystem::rename(WriteTone("later-tone.wav", 44100, 1, 0.5, 440), folder + "tone.wav");
    EXPECT_EQ(clips.Arrived(folder), 1);
    EXPECT_EQ(clips.Load(folder + "tone.wav"), tone);  // the same clip, now sounding
    EXPECT_NEAR(tone->LengthSeconds(), 0.5, 0.01);
    EXPECT_GT(*std::max_element(tone->samples.begin(), tone->samples.end()), 0.4f);

    std::ofstream(folder + "broken.wav", std::ios::binary) << "RIFF, but nothing a reader takes";
    EXPECT_EQ(clips.Arrived(folder), 0);
    const std::string atArrival = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_NE(atArrival.find("broken.wav"), std::string::npos) << atArrival;  // reported, stays silent
    for (float s : broken->samples) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(clips.Arrived(folder), 0);
}
