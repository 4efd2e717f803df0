#include "Scripted.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "SimCore.h"
#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/ContentLoader.h"
#include "levels/SaveGame.h"
#include "platform/Engine.h"
#include "platform/HeadlessMicrophone.h"
#include "platform/Log.h"
#include "platform/MemoryPreferenceStore.h"
#include "platform/TextStore.h"
#include "platform/Paths.h"
#include "platform/Renderer.h"
#include "platform/Widgets.h"
#include "platform/sdl/SdlBackend.h"
#include "screens/GameScene.h"
#include "screens/SongImport.h"
#include "screens/KeyboardControls.h"
#include "screens/MenuController.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UILevelsTable.h"
#include "screens/UISuccess.h"

namespace puffkin {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The SDL backend with the bot's microphone in place of the capture device; it also times each
// frame's drawing.
class BotBackend final : public IBackend {
public:
    explicit BotBackend(SdlBackend& sdl) : _sdl(sdl) {}

    void PumpEvents(std::vector<InputEvent>& out) override { _sdl.PumpEvents(out); }
    void Present(const DrawList& items, const CameraView& camera) override {
        const double t0 = Now();
        _sdl.Present(items, camera);
        lastPresentSeconds = Now() - t0;
        if (firstPresent < 0) firstPresent = Now();
    }
    int PixelWidth() const override { return _sdl.PixelWidth(); }
    int PixelHeight() const override { return _sdl.PixelHeight(); }
    IMicrophone& GetMicrophone() override { return mic; }
    Mixer& GetMixer() override { return _sdl.GetMixer(); }
    double NowSeconds() const override { return _flicks / double(HeadlessMicrophone::kFlicksPerSecond); }
    bool OpenUrl(const std::string&) override { return false; }
    void SetFullscreen(bool) override {}
    bool IsFullscreen() const override { return false; }
    void StepClock(double dt) override {
        _sdl.StepClock(dt);
        if (dt > 0) _flicks += std::int64_t(dt * double(HeadlessMicrophone::kFlicksPerSecond) + 0.5);
        mic.AdvanceTo(_flicks);
    }

    double MicSeconds() const {
        return mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
    }

    HeadlessMicrophone mic;
    double lastPresentSeconds = 0;
    double firstPresent = -1;

private:
    SdlBackend& _sdl;
    std::int64_t _flicks = 0;
};

struct Runner {
    BotBackend& backend;
    Engine& engine;
    GameScene& scene;

    void Frame() { engine.RunFrame(kFrame); }
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds) {
        for (int i = 0, n = int(maxSeconds / kFrame + 0.5); i < n; ++i) {
            Frame();
            if (pred()) return true;
        }
        return false;
    }
    void Run(double seconds) {
        for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) Frame();
    }

    UIController& ui() { return *scene.widgets.controller; }
    GameController& game() { return *scene.gameplay.controller; }

    bool ToTitle() {
        return RunUntil([&] { return ui().playButton()->gameObject().activeInHierarchy() && ui().playButtonAlpha() >= 1; },
                        10);
    }
    bool ToMenu() {
        if (!ToTitle()) return false;
        ui().playButton()->Click();
        return RunUntil(
            [&] {
                auto* b = ui().tutorialButton();
                return ui().levelTable()->isAtRest() && b && b->button()->interactable && b->alpha() >= 1;
            },
            10);
    }
    void Sing(int midi) {
        HeadlessMicrophone& mic = backend.mic;
        const double offset = backend.MicSeconds();
        auto voice = std::make_shared<sim::BotVoice>(std::vector<sim::SungNote>{{0.05, 600, midi}},
                                                     mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
    }
    // The bot sings the level just started, as the simulator's bot does.
    void SingCurrentLevel() {
        GameController& gc = game();
        LevelSO& level = *gc.currentLevel();
        const auto timeline = sim::BuildTimeline(level, gc.transposition(), sim::SceneGeometry(scene.gameplay));
        const auto sung = sim::PlanSingingForCurrentLevel(scene.gameplay, timeline);
        HeadlessMicrophone& mic = backend.mic;
        const double offset = backend.MicSeconds();
        auto voice = std::make_shared<sim::BotVoice>(sung, mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
    }
    bool StartLevel(int songIdx, LevelContainerSO::Difficulty d) {
        if (!ToMenu()) return false;
        scene.menu->OnLevelSelected(songIdx, d);
        if (!RunUntil([&] { return game().isRunning(); }, 5)) return false;
        SingCurrentLevel();
        return true;
    }
};

int SongIndex(const GameController& gc, const std::string& id) {
    const auto& songs = gc.levelContainers();
    if (id.empty()) return songs.empty() ? -2 : 0;
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (songs[i]->_uniqueId == id) return int(i);
    return -2;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

}  // namespace

const char* ScriptedScreens() { return "title, menu, calibration, level, success"; }

bool IsScriptedScreen(const std::string& at) {
    for (const char* s : {"title", "menu", "calibration", "level", "success"})
        if (at == s) return true;
    return false;
}

int RunScripted(const ScriptedRun& run, const LoadedContent& content) {
    Debug::SetSilent(true);
    SdlBackendOptions bo;
    bo.width = run.width;
    bo.height = run.height;
    bo.offscreen = true;
    bo.audio = false;
    bo.contentDir = ContentDir();
    // Timed frames are drawn as the game's window draws them; pictures as exactly as asked.
    bo.backgroundRasters = run.benchFrames > 0;
    SdlBackend sdl(bo);
    if (!sdl.Ok()) {
        std::fprintf(stderr, "puffkin: %s\n", sdl.Error().c_str());
        return 1;
    }
    BotBackend backend(sdl);

    // A practised player: calibrated, past the first-start questions. Nothing is stored on disk.
    MemoryPreferenceStore store;
    store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    store.SetInt(SaveGame::kRangeLowestTone, 48);
    store.SetInt(SaveGame::kRangeHighestTone, 67);

    Engine engine(backend);
    engine.SetTargetFrameRate(60);
    GameSceneOptions options;
    options.isWindows = false;
    MemoryTextStore songs;  // a dropped file's song lives as long as the run
    options.userSongs = &songs;
    options.builtInSongs = content.pack.levelContainers().size();
    GameScene scene = BuildGameScene(engine, GameplayContent::From(content), store, options);
    Runner r{backend, engine, scene};
    r.Frame();
    const double startup = backend.firstPresent - run.startSeconds;
    // A file dropped on the window at the start: its song is in the table and can be played.
    int dropped = -1;
    if (!run.drop.empty()) {
        scene.songImport->ImportFile(run.drop);
        if (r.game().levelContainers().size() > options.builtInSongs) dropped = int(options.builtInSongs);
    }

    const int song = SongIndex(r.game(), run.levelId);
    if (song < -1) {
        std::fprintf(stderr, "puffkin: no song \"%s\" in the pack (see puffkin-sim --list)\n", run.levelId.c_str());
        return 2;
    }

    if (run.benchFrames > 0) {
        if (!r.StartLevel(song, run.difficulty)) {
            std::fprintf(stderr, "puffkin: the level did not start\n");
            return 1;
        }
        // Until the first obstacles are on the screen, so every measured frame is a busy one.
        r.Run(4.0);
        std::vector<double> update, render;
        update.reserve(std::size_t(run.benchFrames));
        render.reserve(std::size_t(run.benchFrames));
        for (int i = 0; i < run.benchFrames && r.game().isRunning(); ++i) {
            const double t0 = Now();
            engine.RunFrame(kFrame);
            const double total = Now() - t0;
            render.push_back(backend.lastPresentSeconds * 1000);
            update.push_back((total - backend.lastPresentSeconds) * 1000);
        }
        std::printf("frames %zu at %dx%d (%s %s), drawn items in the last frame %zu\n", update.size(),
                    sdl.PixelWidth(), sdl.PixelHeight(),
                    song >= 0 ? r.game().levelContainers()[std::size_t(song)]->_uniqueId.c_str() : "tutorial",
                    LevelContainerSO::DifficultyName(run.difficulty), engine.drawCount());
        std::printf("update ms: median %.2f, p95 %.2f, max %.2f\n", Percentile(update, 0.5), Percentile(update, 0.95),
                    Percentile(update, 1.0));
        std::printf("render ms: median %.2f, p95 %.2f, max %.2f\n", Percentile(render, 0.5), Percentile(render, 0.95),
                    Percentile(render, 1.0));
        std::vector<double> both(update.size());
        for (std::size_t i = 0; i < both.size(); ++i) both[i] = update[i] + render[i];
        std::printf("frame ms:  median %.2f, p95 %.2f, max %.2f\n", Percentile(both, 0.5), Percentile(both, 0.95),
                    Percentile(both, 1.0));
        std::printf("start-up to the first intro frame: %.0f ms\n", startup * 1000);
        return update.empty() ? 1 : 0;
    }

    bool reached = false;
    if (run.at == "title") {
        reached = r.ToTitle();
        r.Run(0.6);  // the maker credit has faded in
    } else if (run.at == "menu" && !run.drop.empty()) {
        // The file dropped on the menu: the message and the new song's row, opened.
        reached = r.ToMenu();
        if (reached) {
            scene.songImport->ImportFile(run.drop);
            r.Run(1.2);
        }
    } else if (run.at == "menu") {
        reached = r.ToMenu();
        // A row opened, as the player sees it after a tap or an arrow key.
        if (reached) {
            const int row = std::max(0, dropped >= 0 && run.levelId.empty() ? dropped : song);
            r.ui().levelTable()->FocusRow(row);
            r.Run(1.0);
        }
    } else if (run.at == "calibration") {
        reached = r.ToMenu();
        if (reached) {
            scene.menu->OnCalibrationButton();
            reached = r.RunUntil([&] { return r.ui().calibration()->isOpen(); }, 5);
            r.Sing(50);
            r.Run(1.2);
        }
    } else if (run.at == "level") {
        reached = r.StartLevel(song, run.difficulty);
        if (reached) r.Run(run.seconds > 0 ? run.seconds : 12.0);
        reached = reached && r.game().isRunning();
    } else if (run.at == "success") {
        reached = r.StartLevel(song, run.difficulty);
        bool won = false;
        r.game().onWinGame += [&won] { won = true; };
        reached = reached && r.RunUntil([&] { return won; }, 600);
        if (reached) r.Run(1.6);  // the stars have popped
    }
    if (!reached) {
        std::fprintf(stderr, "puffkin: could not reach the %s screen\n", run.at.c_str());
        return 1;
    }
    if (run.screenshot.empty()) return 0;
    sdl.RequestScreenshot(run.screenshot);
    r.Frame();
    if (sdl.ScreenshotResult() != SdlBackend::ScreenshotState::Written) {
        std::fprintf(stderr, "puffkin: could not write %s\n", run.screenshot.c_str());
        return 1;
    }
    std::printf("puffkin: wrote %s (%dx%d, %s)\n", run.screenshot.c_str(), sdl.PixelWidth(), sdl.PixelHeight(),
                run.at.c_str());
    return 0;
}

}  // namespace puffkin
