// One headless frame with 500 active objects, each with a sprite, a trigger area and a running
// tween. Reports the time per frame and the heap allocations per frame in steady state (counted by
// the counting global operator new; the figure must be 0).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "tests/CountingAllocator.h"

using namespace puffkin;

namespace {
struct Touches : ComponentOf<Touches> {
    int count = 0;
    void OnTriggerEnter(TriggerArea&) override { ++count; }
};

void BuildScene(Engine& engine, int n) {
    Random r(3);
    for (int i = 0; i < n; ++i) {
        auto& o = engine.CreateObject("item");
        o.transform().SetLocalPosition(Vec3{r.Range(-8.0f, 8.0f), r.Range(-4.5f, 4.5f), 0});
        auto& s = o.AddComponent<Sprite>();
        s.image = "art/obstacles/block-with-a-long-file-name.svg";  // longer than the small-string buffer
        s.size = {0.3f, 0.3f};
        TriggerArea::AddBox(o, {0.3f, 0.3f});
        o.AddComponent<Touches>();
        engine.Tweens()
            .MoveLocalY(o, o.transform().localPosition().y + 1, r.Range(0.5f, 2.0f))
            .SetPingPong()
            .SetEase(Ease::InOutSine);
    }
}
}  // namespace

static void BM_HeadlessFrame500(benchmark::State& state) {
    HeadlessBackend backend;
    Engine engine(backend);
    BuildScene(engine, int(state.range(0)));
    engine.StepFrames(120, 1.0 / 60);  // warm up: every reused buffer has grown to its size
    g_allocs = 0;
    g_countAllocs = true;
    long long frames = 0;
    for (auto _ : state) {
        engine.RunFrame(1.0 / 60);
        ++frames;
    }
    g_countAllocs = false;
    const long long allocs = g_allocs;
    state.counters["allocs_per_frame"] = double(allocs) / double(std::max(1LL, frames));
    state.counters["draw_items"] = double(backend.lastDrawList().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessFrame500)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
