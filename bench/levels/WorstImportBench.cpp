// puffkin-import's work (read, list the parts, import, check) on the worst kinds of MIDI file at
// up to 8 MiB: a tempo map of a million changes, rests of years, RIFF wrappers, as many notes as
// the reader takes. Target: under 2 s and 200 MB each. peak_MB is the process's peak resident
// memory during the run (reset before it through /proc/self/clear_refs).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "levels/MidiFile.h"
#include "levels/SongImporter.h"
#include "tests/levels/WorstMidi.h"

namespace {

using puffkin::testing::Bytes;

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

void Import(benchmark::State& state, const Bytes& file) {
    puffkin::ImportOptions options;
    options.fileName = "worst.mid";
    bool refused = false;
    ResetPeakMemory();
    for (auto _ : state) {
        puffkin::MidiFile midi;
        std::string error;
        if (puffkin::MidiFile::Read(file, midi, error)) benchmark::DoNotOptimize(puffkin::ListParts(midi).size());
        const auto result = puffkin::ImportSongBytes(file, options, puffkin::LevelGeometry{});
        refused = !result.ok;
        benchmark::DoNotOptimize(result.toml.data());
    }
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["file_MiB"] = double(file.size()) / (1 << 20);
    state.counters["refused"] = refused ? 1 : 0;
}

constexpr std::size_t kMost = puffkin::MidiFile::kMaxBytes;

void BM_TempoMap(benchmark::State& state) {
    const Bytes file = puffkin::testing::ManyTempos(std::size_t(state.range(0)));
    Import(state, file);
}
// 100,000 changes (900 KB) and a million (8.6 MiB is over the limit: 930,000 fill 8 MiB).
BENCHMARK(BM_TempoMap)->Arg(100000)->Arg(930000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HugeRests(benchmark::State& state) { Import(state, puffkin::testing::HugeRests(int(state.range(0)))); }
BENCHMARK(BM_HugeRests)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NestedRiff(benchmark::State& state) { Import(state, puffkin::testing::NestedRiff(int(state.range(0)))); }
BENCHMARK(BM_NestedRiff)->Arg(4)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ManyNotes(benchmark::State& state) {
    const Bytes file = puffkin::testing::ManyNotes(kMost - 4096);
    Import(state, file);
}
BENCHMARK(BM_ManyNotes)->Unit(benchmark::kMillisecond)->Iterations(1);

// Notes held for minutes that leave rests of minutes when cut to what a singer holds: once the
// slowest input the import fuzzer found (the repairs timed hours of level after every change).
void BM_HeldForMinutes(benchmark::State& state) {
    std::ifstream in(std::string(PUFFKIN_FUZZ_CORPUS) + "/import/slow-grading.mid", std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.empty()) {
        state.SkipWithError("slow-grading.mid is missing");
        return;
    }
    Import(state, file);
}
BENCHMARK(BM_HeldForMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
