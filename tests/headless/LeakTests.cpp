// A phone's speaker leaks into its own microphone: the piano hints reach the pitch tracker beside
// the voice. Played with the simulator's bot singer through the real scene, the headless backend
// mixing the game's sound output into the microphone.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "SimLevelCases.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Puffkin.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/system/Log.h"

namespace puffkin::test {
namespace {

// The piano's loudest 50 ms is about -11 dBFS in the mix, the bot's voice -18 dBFS. A voice of
// about 80 dB SPL at the microphone (singing at 25 cm) against hints set to 65-70 dB SPL at arm's
// length, raised by about 8-10 dB on the way to a microphone a few centimetres from the speaker,
// puts the piano's attack 5 dB under the voice: a gain of -12 dB. Pessimistic: 10 dB more.
constexpr float kRealisticLeak = 0.25f;    // -12 dB
constexpr float kPessimisticLeak = 0.79f;  // -2 dB

const LoadedContent& Content() { return sim::GameContent(); }

// What the speaker did during one run.
struct LeakWatch {
    int eventsWhileSounding = 0;  // pitch events while the game played a sound
    int heardWhileSounding = 0;   // ... of them at or above the silence threshold
    int framesSoundingInsideGap = 0;
    double firstInsideGap = -1;
};

sim::RunResult RunWatched(sim::RunOptions o, LeakWatch& watch) {
    bool attached = false;
    o.onFrame = [&watch, &attached](Engine& engine, GameplayScene& scene, double now) {
        auto& backend = static_cast<HeadlessBackend&>(engine.backend());
        if (!attached) {
            attached = true;
            scene.pitchDetector->onPitchDetected += [&watch, &backend](const std::vector<float>&, int, float db) {
                if (backend.lastMixPeak() < 0.01f) return;
                ++watch.eventsWhileSounding;
                if (db >= -40) ++watch.heardWhileSounding;
            };
        }
        if (backend.lastMixPeak() < 0.01f || !scene.controller->isRunning()) return;
        // Inside a fixed gap a stray note costs the clean-run star or a life.
        const float x = scene.puffkin->transform().position().x;
        for (const Obstacle* ob : scene.controller->obstacles()) {
            const float left = ob->transform().position().x, right = left + ob->size().x;
            if (!ob->isMovable() && left <= x && x <= right) {
                if (watch.firstInsideGap < 0) watch.firstInsideGap = now;
                ++watch.framesSoundingInsideGap;
            }
        }
    };
    return sim::RunLevel(Content(), o);
}

// Hints before every passage (Kids), hints only at the start closest to the first obstacle
// (Maestro), the most lanes, and the tutorial's movable gap and bonus.
struct SpeakerLeak : ::testing::TestWithParam<std::string> {
    void SetUp() override {
        Debug::SetSilent(true);
        ASSERT_TRUE(Content().ok()) << Content().fatalError;
    }
};

TEST_P(SpeakerLeak, CostsNoStarAndNoLifeAtAnyRange) {
    sim::RunOptions o;
    const std::string level = GetParam();
    ASSERT_TRUE(sim::SetLevel(level, o)) << level;
    for (float gain : {kRealisticLeak, kPessimisticLeak}) {
        for (const sim::VoiceRange& range : sim::kVoiceRanges) {
            if (gain == kPessimisticLeak && range.low >= 0) continue;  // the transposed hints: realistic only
            SCOPED_TRACE(std::string(range.name) + " range, leak " + std::to_string(gain));
            o.leakGain = gain;
            o.rangeLow = range.low;
            o.rangeHigh = range.high;
            LeakWatch watch;
            const sim::RunResult r = RunWatched(o, watch);
            ASSERT_TRUE(r.error.empty()) << r.error;
            const std::string what = sim::ResultJson(r);
            EXPECT_TRUE(r.won) << what;
            EXPECT_EQ(r.stars, 3) << what;
            EXPECT_FALSE(r.touched) << what;
            // The hints did reach the tracker: louder than silence while they sounded.
            EXPECT_GT(watch.eventsWhileSounding, 0);
            EXPECT_GT(watch.heardWhileSounding * 2, watch.eventsWhileSounding)
                << watch.heardWhileSounding << " of " << watch.eventsWhileSounding;
            // They sound while nothing is being passed.
            EXPECT_EQ(watch.framesSoundingInsideGap, 0) << "first at " << watch.firstInsideGap << " s";
        }
    }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Levels, SpeakerLeak,
                         ::testing::Values("twinkle Kids", "jingle-bells Kids", "amazing-grace Maestro",
                                           "deck-the-halls Maestro", "tutorial"),
                         TestName);

}  // namespace
}  // namespace puffkin::test
