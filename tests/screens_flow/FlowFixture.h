#pragma once
// The whole game scene on the headless backend, driven as a player would: clicks go through the
// engine's input routing, the voice goes into the headless microphone, and the clock steps at 60
// frames per second. A FlowProbe watches which state of the menu flow the screen shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/SaveGame.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Analytics.h"
#include "platform/system/Log.h"
#include "platform/ui/ScrollList.h"
#include "screens/GameScene.h"
#include "screens/MenuController.h"
#include "screens/UIBonus.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILevelCellView.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UISoundBar.h"
#include "screens/UIStars.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin::flowtest {

constexpr double kFrame = 1.0 / 60.0;

inline const LoadedContent& SharedContent() {
    static const LoadedContent content = [] {
        ContentLoader loader(false);
        return loader.LoadContent(ContentLoader::DefaultContentDir());
    }();
    return content;
}

// Fresh level objects: a run compiles them and must not share state with another run.
inline GameplayContent FreshContent(const LoadedContent& content) { return GameplayContent::Fresh(content); }

struct FlowGame {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    std::filesystem::path analyticsFile;
    std::unique_ptr<Analytics> analytics;
    GameScene scene;
    std::unique_ptr<FlowProbe> probe;
    int wins = 0, fails = 0, cancels = 0, restarts = 0, quits = 0;

    // Set the stored state before calling Build.
    void Build(const GameplayContent& content, GameSceneOptions options = {}) {
        // The game's debug log is chatty (a line per pitch event); the tests read what they need.
        Debug::SetSilent(true);
        static int counter = 0;
        analyticsFile = std::filesystem::temp_directory_path() /
                        ("puffkin-flow-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".log");
        std::filesystem::remove(analyticsFile);
        analytics = std::make_unique<Analytics>(analyticsFile.string());
        options.analytics = analytics.get();
        options.scenery = true;
        scene = BuildGameScene(engine, content, store, options);
        probe = std::make_unique<FlowProbe>(scene);
        GameController& gc = *scene.gameplay.controller;
        gc.onWinGame += [this] { ++wins; };
        gc.onFailGame += [this] { ++fails; };
        gc.onCancelGame += [this] { ++cancels; };
        gc.onRestartGame += [this] { ++restarts; };
        gc.onQuitGame += [this] { ++quits; };
    }
    void Build() { Build(FreshContent(SharedContent())); }

    ~FlowGame() {
        if (!analyticsFile.empty()) std::filesystem::remove(analyticsFile);
    }

    UIController& ui() { return *scene.widgets.controller; }
    GameController& game() { return *scene.gameplay.controller; }
    Puffkin& puffkin() { return *scene.gameplay.puffkin; }
    SaveGame& save() { return *scene.gameplay.saveGame; }
    UILevelsTable& table() { return *scene.levelTable.table; }
    ScrollList& list() { return *scene.levelTable.list; }
    MenuController& menu() { return *scene.menu; }
    FlowState state() const { return probe->state(); }

    void Frame() {
        engine.RunFrame(kFrame);
        probe->Sample();
    }
    void Run(double seconds) {
        const int n = int(seconds / kFrame + 0.5);
        for (int i = 0; i < n; ++i) Frame();
    }
    // Steps until pred holds (checked after every frame); false when it did not within maxSeconds.
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds) {
        const int n = int(maxSeconds / kFrame + 0.5);
        for (int i = 0; i < n; ++i) {
            Frame();
            if (pred()) return true;
        }
        return false;
    }
    bool RunUntilState(FlowState s, double maxSeconds) {
        return RunUntil([&] { return state() == s; }, maxSeconds);
    }

    // A press and release on the middle of the button, delivered with the next frame.
    static Vec2 Centre(const Button& b) { return b.HitRect().center(); }
    void Click(const Button& b) { backend.ClickWorld(Centre(b)); }
    void ClickAndStep(const Button& b) {
        Click(b);
        Frame();
    }

    // ---- the voice ----
    double MicSeconds() {
        HeadlessMicrophone& mic = backend.microphone();
        return mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
    }
    // A sung note from now on, for `seconds`.
    void Sing(int midi, double seconds = 60) {
        HeadlessMicrophone& mic = backend.microphone();
        const double offset = MicSeconds();
        std::vector<sim::SungNote> notes{{0.05, seconds, midi}};
        auto voice = std::make_shared<sim::BotVoice>(notes, mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
    }
    void Silence() { backend.microphone().ClearSource(); }

    // The bot sings the level that has just been started, as the simulator's bot does.
    void SingCurrentLevel() {
        GameController& gc = game();
        LevelSO& level = *gc.currentLevel();
        const auto timeline = sim::BuildTimeline(level, gc.transposition(), sim::SceneGeometry(scene.gameplay));
        const auto sung = sim::PlanSingingForCurrentLevel(scene.gameplay, timeline);
        HeadlessMicrophone& mic = backend.microphone();
        const double offset = MicSeconds();
        auto voice = std::make_shared<sim::BotVoice>(sung, mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
    }

    // Lines the analytics service wrote.
    std::vector<std::string> AnalyticsLines() const {
        std::vector<std::string> lines;
        std::ifstream in(analyticsFile);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    // ---- the level table ----
    UILevelCellView* Row(int rowIndex) { return dynamic_cast<UILevelCellView*>(list().GetRowViewForRow(rowIndex)); }
    // Taps the row outside its buttons (on its name) and lets it open.
    void TapRow(int rowIndex) {
        UILevelCellView* row = Row(rowIndex);
        ASSERT_NE(row, nullptr);
        const Vec3 p = row->_nameText->transform().position();
        backend.ClickWorld({p.x, p.y});
        Frame();
    }
    Button& DifficultyButton(int rowIndex, LevelContainerSO::Difficulty d) {
        UILevelCellView* row = Row(rowIndex);
        EXPECT_NE(row, nullptr);
        switch (d) {
        case LevelContainerSO::Difficulty::Kids: return *row->_kidsButton;
        case LevelContainerSO::Difficulty::Normal: return *row->_normalButton;
        default: return *row->_maestroButton;
        }
    }

    // From the menu into the first song at difficulty d: open its row, let it open for `opening`
    // seconds, press the difficulty. True once the level is playing.
    bool StartFirstSong(LevelContainerSO::Difficulty d, double opening = 0.7) {
        TapRow(0);
        Run(opening);
        ClickAndStep(DifficultyButton(0, d));
        return RunUntilState(FlowState::Playing, 2.0);
    }

    // From the start to the menu, for a player who has answered the first question before.
    void ReachMenuAsReturningPlayer() {
        ASSERT_TRUE(RunUntilState(FlowState::Title, 3.0));
        ClickAndStep(*ui().playButton());
        ASSERT_TRUE(RunUntilState(FlowState::Menu, 2.0));
    }
};

inline int CountLines(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace puffkin::flowtest
