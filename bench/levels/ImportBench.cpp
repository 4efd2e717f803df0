// Import time of a five-minute MIDI file: a format-1 file with a tempo change, a melody of 458
// notes in quarters, eighths and halves, a chord accompaniment and a drum track, read from memory
// and made into a song with its three difficulties (the passage rule checked until it passes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "levels/SongImporter.h"
#include "tests/levels/MidiFixture.h"

namespace {

using puffkin::testing::Bytes;
using puffkin::testing::TrackWriter;

Bytes FiveMinutes() {
    constexpr std::uint32_t kQuarter = 480;
    TrackWriter conductor;
    conductor.Name("Long Melody").Tempo(0, 600000).Tempo(250 * kQuarter, 500000);
    std::mt19937 random(7);
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74};
    const std::uint32_t lengths[] = {kQuarter / 2, kQuarter, kQuarter, 2 * kQuarter};
    TrackWriter melody, chords, drums;
    int step = 4;
    std::uint32_t at = 0, rest = 0;
    while (at < 520 * kQuarter) {
        const std::uint32_t length = lengths[random() % 4];
        step = std::clamp(step + int(random() % 5) - 2, 0, 8);
        melody.Note(rest, scale[step], length);
        at += length;
        rest = random() % 20 == 0 ? kQuarter : 0;
        at += rest;
    }
    for (std::uint32_t t = 0; t < 520 * kQuarter; t += 2 * kQuarter) chords.Chord(0, {48, 52, 55}, 2 * kQuarter, 1);
    for (std::uint32_t t = 0; t < 520 * kQuarter; t += kQuarter / 2) drums.Note(0, 36, kQuarter / 2, 9);
    return puffkin::testing::MidiBytes(1, kQuarter, {conductor, chords, melody, drums});
}

void BM_ImportFiveMinutes(benchmark::State& state) {
    const Bytes file = FiveMinutes();
    puffkin::ImportOptions options;
    options.fileName = "five-minutes.mid";
    double melody = 0;
    for (auto _ : state) {
        const auto result = puffkin::ImportSongBytes(file, options, puffkin::LevelGeometry{});
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        melody = result.melodySeconds;
        benchmark::DoNotOptimize(result.toml.data());
    }
    state.counters["melody_s"] = melody;
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_ImportFiveMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
