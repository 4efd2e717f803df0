#pragma once
// A small playfield on the headless backend: a game controller with a level written in the test and
// the services it needs, the Puffkin, the item templates and the injection bindings the items
// resolve. The camera shows 10 world units of height at 1920x1080. The microphone is off: the tests
// steer the avatar themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "gameplay/Templates.h"
#include "levels/LevelSO.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"

namespace puffkin::test {

constexpr double kDt = 1.0 / 60;

struct ItemsTest : ::testing::Test {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    std::shared_ptr<LevelSO> level = std::make_shared<LevelSO>();
    GameServices services;
    GameController* gc = nullptr;
    Puffkin* puffkin = nullptr;
    ItemTemplates templates;

    ItemsTest() { Debug::StartCapture(); }
    ~ItemsTest() override {
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
    }

    // Three lanes C4, E4, G4 and a level that only waits, so nothing is spawned behind the test's back.
    // With controllerOwnsPuffkin false the controller steers another Puffkin, one without a trigger
    // area, and never hears of this one's touches (no piercing on a touch).
    void Build(float relativeHoleSize = 0.2f, float relativePadding = 0.06f,
               std::vector<std::string> lanes = {"C4", "E4", "G4"}, bool controllerOwnsPuffkin = true) {
        for (auto& n : lanes) level->_slots.push_back({n, n, n});
        level->_notation = std::string(200, '-');
        GameObject& go = engine.CreateObject("GameController");
        gc = &go.AddComponent<GameController>();
        gc->_tutorial = level;
        gc->_relativeHoleSize = relativeHoleSize;
        gc->_relativeVerticalPadding = relativePadding;
        templates = BuildItemTemplates(engine);
        gc->_obstacleTemplate = templates.obstacle;
        gc->_wideObstacleTemplate = templates.wideObstacle;
        gc->_powerUpTemplate = templates.bonus;
        gc->_soundHintTemplate = templates.soundHint;
        puffkin = &BuildPuffkin(engine);
        services = BuildGameServices(engine, store);
        engine.Injection().Bind<GameController>(*gc);
        if (controllerOwnsPuffkin) engine.Injection().Bind<Puffkin>(*puffkin);
        else engine.Injection().Bind<Puffkin>(engine.CreateObject("Untouchable Puffkin").AddComponent<Puffkin>());
        Frames(1);
        services.pitchDetector->Record(false);
        if (!controllerOwnsPuffkin) engine.Injection().Bind<Puffkin>(*puffkin);
    }
    // Starts the waiting level and lets the speed ramp up to the level's speed.
    void Run() {
        gc->PlayTutorial();
        Frames(65);
        ASSERT_FLOAT_EQ(gc->speed(), level->speed());
    }
    void Frames(int n = 1) { engine.StepFrames(n, kDt); }
    std::string Log() { return Debug::TakeCaptured(); }

    float W() const { return ScreenService::ScreenSizeWorld().x; }
    float H() const { return ScreenService::ScreenSizeWorld().y; }
    float Top() const { return gc->verticalPlayBounds().x; }
    float Bottom() const { return gc->verticalPlayBounds().y; }
    float LaneY(int i, int n = 3) const { return Bottom() + (Top() - Bottom()) / float(n) * (float(i) + 0.5f); }

    static LevelSO::Mark Mark(LevelSO::MarkType type, std::uint32_t midi, std::uint32_t length) {
        LevelSO::Mark m;
        m.type = type;
        m.midi = midi;
        m.length = length;
        return m;
    }
};

}  // namespace puffkin::test
