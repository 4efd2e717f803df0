// CPU time of simulating a whole level (scene, microphone, tracker, steering) per second of game time.
#include <benchmark/benchmark.h>

#include <ctime>

#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "platform/system/Log.h"

namespace {

// Runs whole simulated levels and reports the CPU milliseconds spent per second of game time. The
// benchmarks at the end each pass a song and a difficulty to SimulatedLevel, which loads the
// content once, outside the timed loop, and sums both times over the runs. std::clock gives the
// processor time of the process, so time spent waiting is left out.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void SimulatedLevel(benchmark::State& state, const char* song, puffkin::LevelContainerSO::Difficulty d) {
    puffkin::Debug::SetSilent(true);
    puffkin::ContentLoader loader(false);
    const auto content = loader.LoadContent(puffkin::ContentLoader::DefaultContentDir());
    puffkin::sim::RunOptions o;
    o.songId = song;
    o.difficulty = d;
    double game = 0, cpu = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        auto r = puffkin::sim::RunLevel(content, o);
        cpu += CpuSeconds() - c0;
        game += r.duration;  // a lost level still counts the game time it ran
    }
    // Two runs of 30 s costing 150 ms each give 1000 * 0.3 / 60 = 5. Without any game time the
    // figure is 0 instead of a division by zero.
    state.counters["cpu_ms_per_game_s"] = game > 0 ? 1000.0 * cpu / game : 0;
    state.counters["game_s"] = game / double(state.iterations());
}

void BM_SimulatedLevelKids(benchmark::State& s) {
    SimulatedLevel(s, "twinkle", puffkin::LevelContainerSO::Difficulty::Kids);
}
void BM_SimulatedLevelMaestro(benchmark::State& s) {
    SimulatedLevel(s, "jingle-bells", puffkin::LevelContainerSO::Difficulty::Maestro);
}
BENCHMARK(BM_SimulatedLevelKids)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SimulatedLevelMaestro)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
