#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <thread>

#include "tests/CountingAllocator.h"

namespace puffkin {
namespace {

constexpr int kRate = 48000;

ClipPtr Sine(double hz, int rate, double seconds, int channels = 1) {
    auto c = std::make_shared<AudioClip>();
    c->name = "sine";
    c->sampleRate = rate;
    c->channels = channels;
    const int n = int(seconds * rate);
    for (int i = 0; i < n; ++i) {
        const float s = float(std::sin(2 * std::numbers::pi * hz * i / rate));
        for (int ch = 0; ch < channels; ++ch) c->samples.push_back(ch == 1 ? -s : s);
    }
    return c;
}

ClipPtr Constant(float value, int frames, int rate = kRate) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = rate;
    c->samples.assign(std::size_t(frames), value);
    return c;
}

std::vector<float> RenderFrames(Mixer& m, int frames) {
    std::vector<float> out(std::size_t(frames) * 2);
    // In blocks like an audio device would ask for them.
    for (int done = 0; done < frames;) {
        const int n = std::min(256, frames - done);
        m.Render(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

std::vector<float> Left(const std::vector<float>& stereo) {
    std::vector<float> l;
    for (std::size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
    return l;
}

// Frequency from rising zero crossings, skipping the fade at the start.
double MeasureHz(const std::vector<float>& x, int rate) {
    int first = -1, last = -1, count = 0;
    for (std::size_t i = 500; i + 1 < x.size(); ++i) {
        if (x[i] <= 0 && x[i + 1] > 0) {
            if (first < 0) first = int(i);
            last = int(i);
            ++count;
        }
    }
    if (count < 2) return 0;
    return double(count - 1) * rate / double(last - first);
}

float MaxStep(const std::vector<float>& x) {
    float m = 0;
    for (std::size_t i = 1; i < x.size(); ++i) m = std::max(m, std::abs(x[i] - x[i - 1]));
    return m;
}

struct RateCase {
    int clipRate;
    float rate;
    double hz;
};

TEST(Mixer, PitchAndLengthFollowRateAndClipSampleRate) {
    const RateCase cases[] = {
        {48000, 1.0f, 440}, {48000, 2.0f, 880}, {48000, 0.5f, 220},          {24000, 1.0f, 440},
        {44100, 1.0f, 440}, {16000, 1.5f, 660}, {48000, 1.0594631f, 466.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clip rate " << c.clipRate << ", rate " << c.rate);
        Mixer m(kRate);
        const double clipSeconds = 0.5;
        auto id = m.Play(Sine(440, c.clipRate, clipSeconds), 1.0f, c.rate);
        ASSERT_NE(id, 0u);
        const int expectedFrames = int(clipSeconds * kRate / c.rate);
        auto out = Left(RenderFrames(m, expectedFrames + 2000));
        EXPECT_NEAR(MeasureHz(out, kRate), c.hz, c.hz * 0.002);
        // Sound until the clip is used up, silence after.
        EXPECT_GT(std::abs(out[std::size_t(expectedFrames) - 200]) + std::abs(out[std::size_t(expectedFrames) - 150]),
                  0.01f);
        for (std::size_t i = std::size_t(expectedFrames) + 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
        EXPECT_FALSE(m.IsPlaying(id));
        EXPECT_EQ(m.ActiveVoices(), 0);
    }
}

TEST(Mixer, ResampledSineStaysClean) {
    // A tone resampled by an odd ratio must match the ideal tone closely (linear interpolation
    // is about ten times further off here).
    Mixer m(kRate);
    const double hz = 2500;
    const float rate = 1.37f;
    m.Play(Sine(hz, 44100, 1.0), 1.0f, rate);
    auto out = Left(RenderFrames(m, 20000));
    const double outHz = hz * rate;
    double err = 0;
    int n = 0;
    for (int i = 1000; i < 20000; ++i) {
        // Phase of the clip position i * step, step = 44100/48000 * rate, in seconds of the clip.
        const double clipTime = double(i) * rate / kRate;
        const double ideal = std::sin(2 * std::numbers::pi * hz * clipTime);
        err += (out[std::size_t(i)] - ideal) * (out[std::size_t(i)] - ideal);
        ++n;
    }
    EXPECT_LT(std::sqrt(err / n), 1e-3) << "rms error at " << outHz << " Hz";
}

TEST(Mixer, StereoClipKeepsItsChannels) {
    Mixer m(kRate);
    m.Play(Sine(500, kRate, 0.2, 2));
    auto out = RenderFrames(m, 4000);
    for (std::size_t f = 200; f < 4000; ++f) ASSERT_NEAR(out[2 * f], -out[2 * f + 1], 1e-6f);
    EXPECT_GT(MaxStep(Left(out)), 0.01f);
}

TEST(Mixer, StartAndStopAreFadedWithoutClicks) {
    Mixer m(kRate);
    auto id = m.Play(Constant(1.0f, kRate), 1.0f);
    auto start = Left(RenderFrames(m, 1000));
    EXPECT_LT(start[0], 0.05f);  // no jump to full level
    EXPECT_NEAR(start[std::size_t(m.FadeInFrames())], 1.0f, 1e-4f);
    EXPECT_LE(MaxStep(start), 1.5f / float(m.FadeInFrames()));
    EXPECT_LT(m.FadeInFrames(), kRate / 100);  // still sounds immediate

    m.Stop(id);
    EXPECT_FALSE(m.IsPlaying(id));
    EXPECT_EQ(m.ActiveVoices(), 1);  // still fading
    auto stop = Left(RenderFrames(m, 1000));
    EXPECT_GT(stop[0], 0.9f);
    EXPECT_LE(MaxStep(stop), 1.5f / float(m.FadeOutFrames()));
    EXPECT_EQ(stop[std::size_t(m.FadeOutFrames())], 0.0f);
    EXPECT_LT(m.FadeOutFrames(), kRate / 50);
    EXPECT_EQ(m.ActiveVoices(), 0);
}

TEST(Mixer, OneShotThatEndsLoudFadesAtItsEnd) {
    Mixer m(kRate);
    m.Play(Constant(0.8f, 2000), 1.0f);
    auto out = Left(RenderFrames(m, 3000));
    EXPECT_NEAR(out[1000], 0.8f, 1e-4f);
    EXPECT_LE(MaxStep(out), 0.8f * 1.5f / float(m.FadeInFrames()));
}

TEST(Mixer, VolumeMasterAndTheirChangesAreSmooth) {
    Mixer m(kRate);
    auto id = m.Play(Constant(1.0f, kRate), 0.5f, 1.0f, true);
    auto a = Left(RenderFrames(m, 2000));
    EXPECT_NEAR(a.back(), 0.5f, 1e-4f);

    m.SetVolume(id, 1.0f);
    m.SetMasterVolume(0.25f);
    auto b = Left(RenderFrames(m, 4000));
    EXPECT_NEAR(b.back(), 0.25f, 1e-3f);
    EXPECT_LT(MaxStep(b), 0.01f);

    m.SetMasterVolume(0.0f);
    auto c = Left(RenderFrames(m, 4000));
    EXPECT_NEAR(c.back(), 0.0f, 1e-3f);
    EXPECT_TRUE(m.IsPlaying(id));
}

TEST(Mixer, LoopingVoicePlaysOnUntilStopped) {
    Mixer m(kRate);
    auto id = m.Play(Sine(1000, kRate, 0.01), 1.0f, 1.0f, true);  // exactly 10 periods
    auto out = Left(RenderFrames(m, kRate / 2));
    EXPECT_TRUE(m.IsPlaying(id));
    EXPECT_NEAR(MeasureHz(out, kRate), 1000, 1);
    EXPECT_LT(MaxStep(out), 0.2f);  // the loop point is seamless (a 1 kHz sine moves ~0.13 a sample)
    m.Stop(id);
    RenderFrames(m, 1000);
    EXPECT_EQ(m.ActiveVoices(), 0);
}

TEST(Mixer, VoiceLimitFadesOutTheOldest) {
    Mixer m(kRate, 4);
    std::vector<Mixer::VoiceId> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(m.Play(Constant(0.1f, kRate), 1.0f));
    RenderFrames(m, 200);
    const auto extra = m.Play(Constant(0.1f, kRate), 1.0f);
    EXPECT_FALSE(m.IsPlaying(ids[0]));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(m.IsPlaying(ids[std::size_t(i)]));
    EXPECT_TRUE(m.IsPlaying(extra));
    EXPECT_EQ(m.ActiveVoices(), 5);  // the stolen one fades out
    RenderFrames(m, m.FadeOutFrames() + 10);
    EXPECT_EQ(m.ActiveVoices(), 4);

    // A burst far beyond the limit never leaves more than the limit sounding for long.
    for (int i = 0; i < 50; ++i) m.Play(Constant(0.1f, kRate), 1.0f);
    EXPECT_LE(m.ActiveVoices(), 2 * m.MaxVoices());
    RenderFrames(m, m.FadeOutFrames() + 10);
    EXPECT_EQ(m.ActiveVoices(), 4);
}

TEST(Mixer, EndedVoicesAreFreedAndIdsNotReused) {
    Mixer m(kRate, 2);
    std::vector<Mixer::VoiceId> seen;
    for (int round = 0; round < 20; ++round) {
        auto id = m.Play(Constant(0.5f, 100), 1.0f);
        ASSERT_NE(id, 0u);
        for (auto old : seen) ASSERT_NE(old, id);
        seen.push_back(id);
        RenderFrames(m, 200);
        EXPECT_FALSE(m.IsPlaying(id));
        EXPECT_EQ(m.ActiveVoices(), 0);
    }
    // The mixer lets go of finished clips, so their memory can be freed.
    auto clip = Constant(0.5f, 100);
    std::weak_ptr<const AudioClip> weak = clip;
    m.Play(std::move(clip));
    RenderFrames(m, 200);
    m.Play(Constant(0.1f, 10));
    m.Play(Constant(0.1f, 10));
    EXPECT_TRUE(weak.expired());
}

TEST(Mixer, RejectsEmptyClipsAndOddArguments) {
    Mixer m(kRate);
    EXPECT_EQ(m.Play(nullptr), 0u);
    EXPECT_EQ(m.Play(std::make_shared<AudioClip>()), 0u);
    auto bad = std::make_shared<AudioClip>();
    bad->channels = 0;
    bad->samples = {1, 2, 3};
    EXPECT_EQ(m.Play(bad), 0u);
    // Nonsense volume and rate are clamped, never NaN in the output.
    auto id = m.Play(Constant(0.5f, 1000), std::nanf(""), -3.0f);
    ASSERT_NE(id, 0u);
    m.SetRate(id, std::nanf(""));
    for (float s : RenderFrames(m, 500)) ASSERT_TRUE(std::isfinite(s));
    m.Stop(0);
    m.Stop(12345);
    m.SetVolume(999, 1);
    EXPECT_FALSE(m.IsPlaying(0));
}

TEST(Mixer, OutputDependsOnTheCommandsAndFramesNotOnHowThePullsAreCut) {
    // The headless clock pulls blocks of any size; the same commands at the same frames must give
    // the same samples, bit for bit, however the frames in between are split.
    auto run = [](std::vector<int> blocks) {
        Mixer m(kRate, 3);
        const auto tone = Sine(330, 44100, 0.05);
        std::vector<float> all, out;
        auto pull = [&](int frames) {
            for (std::size_t b = 0; frames > 0; b = (b + 1) % blocks.size()) {
                const int n = std::min(frames, blocks[b]);
                out.assign(std::size_t(n) * 2, 0.0f);
                m.Render(out.data(), n);
                all.insert(all.end(), out.begin(), out.end());
                frames -= n;
            }
        };
        const auto a = m.Play(tone, 0.8f, 1.3f, true);
        pull(1500);
        const auto b = m.Play(Constant(0.3f, 900), 0.5f, 0.7f);
        m.SetMasterVolume(0.6f);
        pull(700);
        m.SetRate(a, 0.9f);
        m.SetVolume(b, 1.0f);
        for (int i = 0; i < 4; ++i) m.Play(tone, 0.2f, 1.0f + 0.1f * float(i));  // steals
        pull(2000);
        m.Stop(a);
        pull(3000);
        return all;
    };
    const auto whole = run({1 << 20});
    for (const auto& blocks : {std::vector<int>{1}, {7}, {256}, {1, 300, 13, 4096}}) {
        const auto cut = run(blocks);
        ASSERT_EQ(cut.size(), whole.size());
        EXPECT_EQ(std::memcmp(cut.data(), whole.data(), whole.size() * sizeof(float)), 0)
            << "first block " << blocks[0];
    }
}

TEST(Mixer, BurstOfStartsAndStopsBetweenTwoPullsLosesNone) {
    // Far more commands than slots before the audio side looks: the latest start in a slot wins,
    // as a new voice would have cut the one before it, and every stop holds.
    Mixer m(kRate, 4);
    std::vector<Mixer::VoiceId> ids;
    for (int i = 0; i < 200; ++i) {
        ids.push_back(m.Play(Constant(0.1f, 4800), 1.0f, 1.0f, true));
        if (i % 2 == 0) m.Stop(ids.back());
    }
    EXPECT_LE(m.ActiveVoices(), 2 * m.MaxVoices());
    auto out = Left(RenderFrames(m, 2000));
    for (int i = 0; i < 200; ++i) EXPECT_EQ(m.IsPlaying(ids[std::size_t(i)]), i >= 193 && i % 2 == 1) << i;
    EXPECT_EQ(m.ActiveVoices(), 4);
    EXPECT_NEAR(out.back(), 0.4f, 1e-4f);  // the four latest unstopped voices, nothing else

    m.StopAll();
    out = Left(RenderFrames(m, m.FadeOutFrames() + 10));
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(m.ActiveVoices(), 0);
}

TEST(Mixer, RenderNeitherAllocatesNorFrees) {
    // The mixer holds the only references to these clips; voices end, loop and fade while counted.
    Mixer m(kRate, 8);
    std::vector<std::weak_ptr<const AudioClip>> clips;
    for (int i = 0; i < 8; ++i) {
        auto clip = Sine(200 + 50 * i, 44100, 0.05);
        clips.push_back(clip);
        const auto id = m.Play(std::move(clip), 0.3f, 0.8f + 0.1f * float(i), i % 2 == 0);
        if (i == 2) m.SetVolume(id, 0.1f);
        if (i == 4) m.Stop(id);
    }
    std::vector<float> out(512 * 2);
    g_allocs = 0;
    g_frees = 0;
    g_countAllocs = true;
    for (int i = 0; i < 50; ++i) m.Render(out.data(), 512);
    g_countAllocs = false;
    EXPECT_EQ(g_allocs, 0);
    EXPECT_EQ(g_frees, 0);
    EXPECT_GT(m.ActiveVoices(), 0);
    // The ended one-shots' clips are dropped by the game side, on its next call that looks.
    for (const auto& c : clips) EXPECT_FALSE(c.expired());
    m.Play(Constant(0.1f, 10));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(clips[std::size_t(i)].expired(), i % 2 == 1 || i == 4) << i;
}

// One thread plays, changes and stops voices, each with a clip of its own that the game side
// drops, while another renders. Run under ThreadSanitizer by scripts/test --tsan.
TEST(Mixer, GameThreadCommandsWhileAudioThreadRenders) {
    Mixer m(kRate, 8);
    std::atomic<bool> done{false};
    std::atomic<long> renders{0};
    std::atomic<bool> clean{true};
    std::atomic<long> audioHeap{0};
    std::thread audio([&] {
        std::vector<float> out(256 * 2);
        g_allocs = 0;
        g_frees = 0;
        g_countAllocs = true;
        while (!done) {
            m.Render(out.data(), 256);
            for (float s : out)
                if (!std::isfinite(s) || std::abs(s) > 1.0f) clean = false;
            ++renders;
        }
        g_countAllocs = false;
        audioHeap = g_allocs + g_frees;
    });

    std::vector<std::weak_ptr<const AudioClip>> clips;
    std::vector<Mixer::VoiceId> voices;
    for (int i = 0; i < 3000; ++i) {
        if (i % 100 == 0) {  // let the audio side through now and then, so the two really interleave
            const long seen = renders;
            while (renders == seen) std::this_thread::yield();
        }
        auto clip = Sine(300 + i % 400, i % 3 ? kRate : 22050, 0.005 + 0.001 * (i % 20));
        clips.push_back(clip);
        const auto id = m.Play(std::move(clip), 0.2f, 1.0f + float(i % 5) * 0.1f, i % 7 == 0);
        ASSERT_NE(id, 0u);
        voices.push_back(id);
        if (i % 3 == 0) m.SetRate(id, 0.7f);
        if (i % 4 == 0) m.SetVolume(voices[std::size_t(i / 2)], 0.5f);
        if (i % 2 == 0) {
            m.Stop(id);
            ASSERT_FALSE(m.IsPlaying(id));
        }
        if (i % 500 == 0) m.StopAll();
        ASSERT_LE(m.ActiveVoices(), 2 * m.MaxVoices());
    }
    m.StopAll();
    const long seen = renders;
    while (renders < seen + 4) std::this_thread::yield();  // 1024 frames: every fade is over
    done = true;
    audio.join();

    EXPECT_TRUE(clean);
    EXPECT_EQ(audioHeap, 0);
    EXPECT_EQ(m.ActiveVoices(), 0);
    for (auto id : voices) ASSERT_FALSE(m.IsPlaying(id));
    m.Play(Constant(0.1f, 10));  // the game side lets go of what the audio side is done with
    for (std::size_t i = 0; i < clips.size(); ++i) ASSERT_TRUE(clips[i].expired()) << i;
}

}  // namespace
}  // namespace puffkin
