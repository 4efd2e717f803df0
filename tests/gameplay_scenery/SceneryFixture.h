#pragma once
// An engine on the headless backend with a real game controller (and the services it needs) whose
// speed is either 0 (no level running) or the speed of an endless level (a first pause far longer
// than any test).
#include <gtest/gtest.h>

#include <memory>

#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "gameplay/Templates.h"
#include "levels/LevelSO.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"

namespace puffkin::test {

constexpr double kDt = 1.0 / 60;
constexpr float kLevelSpeed = 4.0f;

struct SceneryTest : ::testing::Test {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    std::shared_ptr<LevelSO> level = std::make_shared<LevelSO>();
    GameController* gc = nullptr;

    SceneryTest() {
        Debug::StartCapture();
        level->_speed = kLevelSpeed;
        level->_pauseLength = 100000.0f;
        GameObject& o = engine.CreateObject("GameController");
        gc = &o.AddComponent<GameController>();
        gc->_tutorial = level;
        engine.Injection().Bind<GameController>(*gc);
        BuildGameServices(engine, store);
        engine.Injection().Bind<Puffkin>(BuildPuffkin(engine));
        // Wired before a test starts a level, as in the game.
        engine.InjectAll();
    }
    ~SceneryTest() override {
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
    }

    void Frames(int n = 1) { engine.StepFrames(n, kDt); }
    // Starts the endless level and waits until the speed ramp is over.
    void StartScrolling() {
        gc->PlayTutorial();
        Frames(90);
        ASSERT_FLOAT_EQ(gc->speed(), kLevelSpeed);
    }
    // A picture of the given size at scale 1 on a new scene object.
    Sprite& AddPicture(GameObject& o, Vec2 size, const char* image = "art/test.svg") {
        auto& s = o.AddComponent<Sprite>();
        s.image = image;
        s.size = size;
        return s;
    }
    Vec2 Screen() const { return ScreenService::ScreenSizeWorld(); }
    Vec2 BottomLeft() const { return ScreenService::BottomLeft(); }
    Vec2 TopRight() const { return ScreenService::TopRight(); }
};

}  // namespace puffkin::test
