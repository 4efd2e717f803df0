/*
 * Sets up a headless engine with an in-memory preference store and a temporary analytics log, and
 * on these the gameplay scene and screen widgets that tests drive. A test first adds its songs and
 * sets beforeStart, then calls Build, which fills scene, ui, gc and puffkin; the last two are null
 * until then. After that, time moves only when a test calls Frames, Seconds or Click, in steps of
 * kDt, so animations can be checked at exact frames.
 */
#pragma once
// The gameplay scene with every screen widget built in code, on the headless backend.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/PackSO.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Analytics.h"
#include "platform/system/Log.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIController.h"

namespace puffkin::test {

constexpr double kDt = 1.0 / 60;

inline std::shared_ptr<LevelSO> MakeLevel(const std::string& notation) {
    auto level = std::make_shared<LevelSO>();
    level->_notation = notation;
    return level;
}

// The order of the members matters: they are constructed as declared, and engine is given backend,
// so backend must stay above it.
struct WidgetTest : ::testing::Test {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    std::shared_ptr<PackSO> pack = std::make_shared<PackSO>();
    std::shared_ptr<LevelSO> tutorial = MakeLevel("C4\nE4\n");
    std::string analyticsPath;
    std::unique_ptr<Analytics> analytics;
    GameplayScene scene;
    ScreenWidgets ui;
    GameController* gc = nullptr;
    Puffkin* puffkin = nullptr;
    std::function<void()> beforeStart;  // runs after building, before the first frame

    WidgetTest() {
        Debug::StartCapture();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        analyticsPath = (std::filesystem::temp_directory_path() /
                         ("puffkin-widgets-" + std::string(info->test_suite_name()) + "-" + info->name() + ".log"))
                            .string();
        // A log left by an earlier run goes before Analytics gets the path, so AnalyticsLog cannot
        // return that run's lines.
        std::filesystem::remove(analyticsPath);
        analytics = std::make_unique<Analytics>(analyticsPath);
    }
    ~WidgetTest() override {
        std::filesystem::remove(analyticsPath);
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
    }

    void AddSong(const std::string& id, std::shared_ptr<LevelSO> level) {
        auto song = std::make_shared<LevelContainerSO>();
        song->_uniqueId = id;
        song->_name = id;
        song->_kidsLevel = level;
        song->_normalLevel = level;
        song->_maestroLevel = level;
        pack->_levels.push_back(song);
    }

    // Builds the scene, runs the start-up frame and initialises the widgets as the menu flow does.
    void Build(bool init = true) {
        // The default song is added only to an empty pack, so a test that wants its own songs must
        // call AddSong before Build.
        if (pack->_levels.empty()) AddSong("song", MakeLevel("C4\n+E4\nG4\n+C4\n"));
        GameplayContent content;
        content.pack = pack;
        content.tutorial = tutorial;
        scene = BuildGameplayScene(engine, content, store);
        gc = scene.controller;
        puffkin = scene.puffkin;
        engine.Injection().Bind<Analytics>(*analytics);
        ui = BuildScreenWidgets(engine, nullptr, nullptr);
        // The run result reads the banners through the screen controller, as in the game.
        engine.Injection().Bind<UIController>(*ui.controller);
        // The hook finds the scene, the widgets and both bindings in place, but no frame has run
        // and ui.controller->Init has not been called here.
        if (beforeStart) beforeStart();
        Frames(1);
        if (init) ui.controller->Init();
    }
    void Frames(int n = 1) { engine.StepFrames(n, kDt); }
    // Rounds to whole frames, so 0.45 s is 27 frames and 0.55 s is 33, even if the division lands
    // just below the whole number.
    void Seconds(double s) { Frames(int(std::lround(s / kDt))); }
    std::string Log() { return Debug::TakeCaptured(); }

    // A press and release on the centre of a button, through the engine's input routing.
    void Click(Button* button) {
        // A failed ASSERT leaves Click alone, not the test that called it.
        ASSERT_NE(button, nullptr);
        backend.ClickWorld(button->HitRect().center());
        // This frame also counts as time: each Click moves animations on by 1/60 s.
        Frames(1);
    }
    std::string AnalyticsLog() const {
        std::ifstream in(analyticsPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    float Y(Component* c) const { return c->transform().position().y; }
    float X(Component* c) const { return c->transform().position().x; }
    Vec2 Screen() const { return ScreenService::ScreenSizeWorld(); }
    Rect ScreenRect() const { return ScreenService::ScreenRectWorld(); }
};

}  // namespace puffkin::test
