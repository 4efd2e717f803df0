// Throughput and memory of the pitch tracker on 60 s of a voice-like signal at 16000 Hz.
//   rtf        seconds of audio analysed per CPU second (single thread)
//   pool_bytes arrays held by the process-wide pool once the stream is running
//   ring_bytes the tracker's own arrays: frame ring, scratch, history and filter
#include <benchmark/benchmark.h>

#include <algorithm>

#include "pitch/FastPitch.h"
#include "pitch/RAPTPitchDetector.h"
#include "pitch/SignalUtils.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;

namespace {

constexpr int kRate = 16000;
constexpr double kSeconds = 60.0;

const std::vector<float>& Voice() {
    static const std::vector<float> v = testsignals::VoiceLike(kSeconds, kRate, 2024);
    return v;
}

// Feeds the signal as the capture loop does: a one-second looping buffer filled in 60 fps
// chunks, a streaming call whenever more than RequiredSampleCount samples are pending.
std::size_t Stream(RAPTPitchDetector& t, std::vector<float>& ring, std::vector<float>& list) {
    const auto& v = Voice();
    const int L = kRate;
    const int chunk = (kRate + 59) / 60;
    int w = 0, prev = 0;
    std::size_t frames = 0;
    for (std::size_t i = 0; i < v.size();) {
        const std::size_t n = std::min<std::size_t>(chunk, v.size() - i);
        for (std::size_t k = 0; k < n;) {  // copy in runs up to the end of the ring
            const std::size_t run = std::min<std::size_t>(n - k, static_cast<std::size_t>(L - w));
            std::copy(v.begin() + static_cast<long>(i + k), v.begin() + static_cast<long>(i + k + run),
                      ring.begin() + w);
            k += run;
            w = static_cast<int>((w + run) % L);
        }
        i += n;
        if ((w - prev + L) % L <= 659) continue;
        int end = w;
        float db = 0;
        t.getPitch(ring, prev, end, db, kRate, true, i >= v.size(), list);
        frames += list.size();
        prev = end;
    }
    return frames;
}

void BM_Footprint(benchmark::State& state) {
    // First in the program, so the pool holds only what this stream put there.
    std::vector<float> ring(kRate, 0.0f), list;
    list.reserve(512);
    std::size_t poolBytes = 0, ownBytes = 0;
    for (auto _ : state) {
        const std::size_t before = ArrayPool::FreeFloatCount();
        RAPTPitchDetector t;
        benchmark::DoNotOptimize(Stream(t, ring, list));
        poolBytes = (ArrayPool::FreeFloatCount() - before) * sizeof(float);
        ownBytes = t.FootprintFloats() * sizeof(float);
    }
    state.counters["pool_bytes"] = static_cast<double>(poolBytes);
    state.counters["ring_bytes"] = static_cast<double>(ownBytes);
}
BENCHMARK(BM_Footprint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StreamingVoice60s(benchmark::State& state) {
    std::vector<float> ring(kRate, 0.0f), list;
    list.reserve(512);
    std::size_t frames = 0;
    for (auto _ : state) {
        RAPTPitchDetector t;
        frames = Stream(t, ring, list);
        benchmark::DoNotOptimize(frames);
    }
    state.counters["rtf"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_StreamingVoice60s)->Unit(benchmark::kMillisecond);

// The fast reading beside the tracker on the same signal and chunks: its cost next to
// BM_StreamingVoice60s is the share it adds to the tracker's work.
void BM_FastReading60s(benchmark::State& state) {
    const auto& v = Voice();
    const std::size_t chunk = (kRate + 59) / 60;
    int readings = 0;
    for (auto _ : state) {
        FastPitch fast(kRate);
        readings = 0;
        for (std::size_t i = 0; i < v.size(); i += chunk)
            readings += fast.Push(std::span<const float>(v.data() + i, std::min(chunk, v.size() - i)));
        benchmark::DoNotOptimize(fast.Reading());
    }
    state.counters["rtf"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["readings"] = readings;
}
BENCHMARK(BM_FastReading60s)->Unit(benchmark::kMillisecond);

void BM_WholeArray60s(benchmark::State& state) {
    for (auto _ : state) {
        RAPTPitchDetector t;
        float db = 0;
        benchmark::DoNotOptimize(t.getPitch(Voice(), db, kRate));
    }
    state.counters["rtf"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeArray60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
