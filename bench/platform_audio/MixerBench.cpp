// Mixed output per second with N voices sounding, in blocks of 512 frames as the desktop audio
// device asks for them; and the heap allocations one Render makes (the figure must be 0).
//   BM_MixerRender/N           the audio thread alone
//   BM_MixerRenderWhilePlaying/N  another thread changes the voices, and starts and stops a short
//                                 one, all the while; worst_render_us is the slowest single block
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio/Mixer.h"
#include "tests/CountingAllocator.h"

using namespace puffkin;

namespace {
constexpr int kRate = 48000;
constexpr int kBlock = 512;

ClipPtr Tone(double hz, int rate, double seconds) {
    auto c = std::make_shared<AudioClip>();
    c->sampleRate = rate;
    const int n = int(seconds * rate);
    c->samples.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        c->samples[std::size_t(i)] = float(0.1 * std::sin(2 * std::numbers::pi * hz * i / rate));
    return c;
}

// Looping voices at odd rates, so every one resamples.
std::vector<Mixer::VoiceId> StartVoices(Mixer& m, int n, const ClipPtr& clip) {
    std::vector<Mixer::VoiceId> ids;
    for (int i = 0; i < n; ++i) ids.push_back(m.Play(clip, 0.5f, 0.75f + 0.02f * float(i), true));
    return ids;
}

void Report(benchmark::State& state, long long frames, long allocs, long renders) {
    state.SetItemsProcessed(frames);
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_render"] = double(allocs) / double(std::max(1L, renders));
}
}  // namespace

static void BM_MixerRender(benchmark::State& state) {
    const int voices = int(state.range(0));
    Mixer m(kRate, std::max(1, voices));
    StartVoices(m, voices, Tone(440, 44100, 1.0));
    std::vector<float> out(2 * kBlock);
    m.Render(out.data(), kBlock);  // the starts are taken in before counting
    long long frames = 0;
    long renders = 0;
    g_allocs = 0;
    g_countAllocs = true;
    for (auto _ : state) {
        m.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        frames += kBlock;
        ++renders;
    }
    g_countAllocs = false;
    Report(state, frames, g_allocs, renders);
}
BENCHMARK(BM_MixerRender)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

static void BM_MixerRenderWhilePlaying(benchmark::State& state) {
    const int voices = int(state.range(0));
    Mixer m(kRate, voices + 2);  // room for the blip, so the looping voices keep sounding
    const auto ids = StartVoices(m, voices, Tone(440, 44100, 1.0));
    std::atomic<bool> done{false};
    std::thread game([&] {
        // Changes every voice over and over, and every 2 ms cuts one blip for the next, so the
        // audio side mixes the same load however fast this thread runs.
        const auto blip = Tone(880, kRate, 0.02);
        Mixer::VoiceId last = 0;
        auto nextBlip = std::chrono::steady_clock::now();
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
            for (const auto id : ids) {
                m.SetVolume(id, 0.4f + 0.01f * float(i % 10));
                benchmark::DoNotOptimize(m.IsPlaying(id));
            }
            benchmark::DoNotOptimize(m.ActiveVoices());
            if (std::chrono::steady_clock::now() >= nextBlip) {
                nextBlip += std::chrono::milliseconds(2);
                m.Stop(last);
                last = m.Play(blip, 0.3f, 1.0f + 0.01f * float(i % 7));
                m.SetRate(last, 1.1f);
            }
        }
    });
    std::vector<float> out(2 * kBlock);
    long long frames = 0;
    long renders = 0;
    g_allocs = 0;
    g_countAllocs = true;
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        m.Render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        worst =
            std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        frames += kBlock;
        ++renders;
    }
    g_countAllocs = false;
    done = true;
    game.join();
    Report(state, frames, g_allocs, renders);
    state.counters["worst_render_us"] = worst;
}
BENCHMARK(BM_MixerRenderWhilePlaying)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
