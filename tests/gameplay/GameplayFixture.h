#pragma once
// A gameplay scene on the headless backend with levels written in the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/PackSO.h"
#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"

namespace puffkin::test {

constexpr double kDt = 1.0 / 60;

inline std::shared_ptr<LevelSO> MakeLevel(const std::string& notation) {
    auto level = std::make_shared<LevelSO>();
    level->_notation = notation;
    return level;
}

struct GameplayTest : ::testing::Test {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    std::shared_ptr<PackSO> pack = std::make_shared<PackSO>();
    std::shared_ptr<LevelSO> tutorial = MakeLevel("C4\n");
    GameplayScene scene;
    GameController* gc = nullptr;
    Puffkin* puffkin = nullptr;

    GameplayTest() { Debug::StartCapture(); }
    ~GameplayTest() override {
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
    }

    // One song "song" whose three difficulties are the given levels.
    void AddSong(const std::string& id, std::shared_ptr<LevelSO> kids, std::shared_ptr<LevelSO> normal,
                 std::shared_ptr<LevelSO> maestro) {
        auto song = std::make_shared<LevelContainerSO>();
        song->_uniqueId = id;
        song->_name = id;
        song->_kidsLevel = std::move(kids);
        song->_normalLevel = std::move(normal);
        song->_maestroLevel = std::move(maestro);
        pack->_levels.push_back(song);
    }
    void AddSong(const std::string& id, std::shared_ptr<LevelSO> level) { AddSong(id, level, level, level); }

    // Builds the scene and runs the start-up frame.
    void Build() {
        GameplayContent content;
        content.pack = pack;
        content.tutorial = tutorial;
        scene = BuildGameplayScene(engine, content, store);
        gc = scene.controller;
        puffkin = scene.puffkin;
        Frames(1);
        puffkin->HardRestart();
    }
    // Keeps the avatar out of every item's way, so only the schedule decides.
    void ParkPuffkin() { puffkin->transform().SetPosition(-1000.0f, 0.0f); }
    void Frames(int n = 1) { engine.StepFrames(n, kDt); }
    std::string Log() { return Debug::TakeCaptured(); }
};

}  // namespace puffkin::test
