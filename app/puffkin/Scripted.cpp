/*
 * Plays the game by script with a simulated microphone, and either times frames of a running level
 * or saves pictures of chosen screens. RunScripted wraps an offscreen SDL backend in a BotBackend,
 * builds an engine and a scene on it and lets a tour::Tour lead the game from stop to stop. Two
 * clocks run side by side: the game and the microphone follow a simulated one that moves with the
 * engine's steps, while measurements use the steady clock. The tour calls back at its stops, and
 * the callback runs one more frame to get the picture. Stop signals are polled between steps and
 * decide the exit status before other results do.
 */
#include "Scripted.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "headless/ScreenTour.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/SaveGame.h"
#include "platform/audio/HeadlessMicrophone.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/ContactSheet.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/storage/TextStore.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"
#include "platform/system/Paths.h"
#include "platform/system/Translation.h"
#include "screens/GameScene.h"
#include "screens/KeyboardControls.h"
#include "screens/MenuController.h"
#include "screens/SongImport.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UILevelsTable.h"
#include "screens/UISuccess.h"

namespace puffkin {

namespace {

using Clock = std::chrono::steady_clock;
// The step passed to every RunFrame call here. It matches the target rate of 60 set on the engine,
// so a slow drawing does not change how far the game moves per frame.
constexpr double kFrame = 1.0 / 60.0;

// Real time for measuring. The steady clock is never set back, so the difference of two readings
// cannot be negative.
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
        // Negative means nothing has been presented yet; only the first frame sets it, and the
        // start-up time is taken from it.
        if (firstPresent < 0) firstPresent = Now();
    }
    int PixelWidth() const override { return _sdl.PixelWidth(); }
    int PixelHeight() const override { return _sdl.PixelHeight(); }
    IMicrophone& GetMicrophone() override { return mic; }
    Mixer& GetMixer() override { return _sdl.GetMixer(); }
    // Simulated time, not real time: it stands still until StepClock moves it.
    double NowSeconds() const override { return _flicks / double(HeadlessMicrophone::kFlicksPerSecond); }
    bool OpenUrl(const std::string&) override { return false; }
    void SetFullscreen(bool) override {}
    bool IsFullscreen() const override { return false; }
    void StepClock(double dt) override {
        _sdl.StepClock(dt);
        // Time is kept as a whole count, each step rounded to the nearest flick, so no
        // floating-point error builds up in a running sum. A zero or negative dt leaves the count
        // as it is, so the clock never runs backwards.
        if (dt > 0) _flicks += std::int64_t(dt * double(HeadlessMicrophone::kFlicksPerSecond) + 0.5);
        // The microphone gets the same count that NowSeconds reads, which keeps the voice and the
        // game in step.
        mic.AdvanceTo(_flicks);
    }

    double MicSeconds() const {
        return mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
    }

    // Public because RunScripted hands it to the tour.
    HeadlessMicrophone mic;
    double lastPresentSeconds = 0;
    double firstPresent = -1;

private:
    // Not owned: the SdlBackend must outlive this wrapper, which RunScripted ensures by declaring
    // it first.
    SdlBackend& _sdl;
    std::int64_t _flicks = 0;
};

// Takes a copy because it sorts, so the caller's frame order survives. The result is a measured
// value, never an interpolated one: with 10 values, p = 0.95 gives 0.95 * 9 + 0.5 = 9.05, so index
// 9, the largest. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

}  // namespace

const char* ScriptedScreens() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string names = tour::StopNames();
    return names.c_str();
}

bool IsScriptedScreen(const std::string& at) {
    tour::Stop stop;
    return tour::ParseStop(at, stop);
}

// Returns 0 on success, 1 when something fails, 2 for an unknown song or screen, and 128 plus the
// signal number when stopped, so 130 for SIGINT (2).
int RunScripted(const ScriptedRun& run, const LoadedContent& content) {
    Debug::SetSilent(true);
    SdlBackendOptions bo = SdlBackendOptions::Offscreen(run.width, run.height, ContentDir());
    // Timed frames are drawn as the game's window draws them; pictures as exactly as asked.
    bo.backgroundRasters = run.benchFrames > 0;
    SdlBackend sdl(bo);
    if (!sdl.Ok()) {
        std::fprintf(stderr, "puffkin: %s\n", sdl.Error().c_str());
        return 1;
    }
    BotBackend backend(sdl);
    CatchStopSignals();
    // Gives 0 when no signal has come, so callers can test the result and return it directly.
    auto stopped = [&] {
        const int signo = StopSignalReceived();
        if (signo) std::fprintf(stderr, "puffkin: stopped by %s; nothing written\n", StopSignalName(signo));
        return signo ? 128 + signo : 0;
    };

    // A first start: the questions are asked. Nothing is stored on disk.
    MemoryPreferenceStore store;
    tour::PrepareStore(store);

    Engine engine(backend);
    engine.SetTargetFrameRate(60);
    GameSceneOptions options;
    // A picture of the game in the system's language (LANG=de_DE.UTF-8 puffkin --screenshot ...).
    options.systemLanguages = {LanguageFromEnvironment(std::getenv)};
    options.isWindows = false;
    // Declared before the scene, which gets a pointer to it through the options, so it is
    // destroyed after the scene.
    MemoryTextStore songs;  // a dropped file's song lives as long as the run
    options.userSongs = &songs;
    options.builtInSongs = content.pack.levelContainers().size();
    GameScene scene = BuildGameScene(engine, GameplayContent::From(content), store, options);
    tour::Options to;
    to.songId = run.levelId;
    // A file dropped on the window at the start: its song is in the table, opened on the menu.
    if (!run.drop.empty()) {
        scene.songImport->ImportFile(run.drop);
        // The import runs beside the game; the picture waits for its song (or its message).
        for (int i = 0; i < 6000 && scene.songImport->importing() && !StopSignalReceived(); ++i) {
            // At most 6000 waits of 10 ms, about the minute named in the message below. No engine
            // frame runs here, so Update is called by hand.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            scene.songImport->Update();
        }
        if (StopSignalReceived()) return stopped();
        if (scene.songImport->importing()) {
            std::fprintf(stderr, "puffkin: importing %s took over a minute; nothing written\n", run.drop.c_str());
            return 1;
        }
        const auto& pack = scene.gameplay.controller->levelContainers();
        // A song named by the caller wins. Otherwise the table must have grown past the built-in
        // songs, which a failed import does not cause, and the last entry is taken.
        if (to.songId.empty() && pack.size() > options.builtInSongs) to.songId = pack.back()->_uniqueId;
    }
    to.difficulty = run.difficulty;
    if (run.seconds > 0) to.levelSeconds = run.seconds;
    to.failObstacle = run.failObstacle;
    if (run.benchFrames > 0) to.levelSeconds = 4.0;  // the first obstacles are on the screen
    // A picture needs only its own frame drawn; timed frames are all drawn, as the game draws them.
    to.drawEveryFrame = run.benchFrames > 0;
    tour::Tour t(engine, scene, backend.mic, to);
    // An index of -1 is valid and stands for the tutorial; only lower values mean that the song
    // was not found.
    if (t.songIndex() < -1) {
        std::fprintf(stderr, "puffkin: no song \"%s\" in the pack (see puffkin-sim --list)\n", run.levelId.c_str());
        return 2;
    }
    // The frame must run first, since it sets firstPresent. run.startSeconds has to come from the
    // same steady clock as Now().
    const double startup = [&] {
        engine.RunFrame(kFrame);
        return backend.firstPresent - run.startSeconds;
    }();

    if (run.benchFrames > 0) {
        if (!t.Run({}, tour::Stop::Level)) {
            std::fprintf(stderr, "puffkin: %s\n", t.error().c_str());
            return 1;
        }
        GameController& game = *scene.gameplay.controller;
        std::vector<double> update, render;
        update.reserve(std::size_t(run.benchFrames));
        render.reserve(std::size_t(run.benchFrames));
        // Fewer frames than asked are timed if the level ends first, so the report counts the
        // entries, not benchFrames.
        for (int i = 0; i < run.benchFrames && game.isRunning() && !StopSignalReceived(); ++i) {
            const double t0 = Now();
            engine.RunFrame(kFrame);
            const double total = Now() - t0;
            render.push_back(backend.lastPresentSeconds * 1000);
            // RunFrame includes Present, so drawing is subtracted: 5.0 ms in all with 3.2 ms of
            // drawing leaves 1.8 ms of update.
            update.push_back((total - backend.lastPresentSeconds) * 1000);
        }
        if (const int status = stopped()) return status;
        const int song = t.songIndex();
        std::printf("frames %zu at %dx%d (%s %s), drawn items in the last frame %zu\n", update.size(), sdl.PixelWidth(),
                    sdl.PixelHeight(),
                    song >= 0 ? game.levelContainers()[std::size_t(song)]->_uniqueId.c_str() : "tutorial",
                    LevelContainerSO::DifficultyName(run.difficulty), engine.drawCount());
        std::printf("update ms: median %.2f, p95 %.2f, max %.2f\n", Percentile(update, 0.5), Percentile(update, 0.95),
                    Percentile(update, 1.0));
        std::printf("render ms: median %.2f, p95 %.2f, max %.2f\n", Percentile(render, 0.5), Percentile(render, 0.95),
                    Percentile(render, 1.0));
        std::vector<double> both(update.size());
        // Summed frame by frame, because percentiles do not add up: updates 1, 5, 2 and renders 5,
        // 1, 2 both have median 2, yet the sums 6, 6, 4 have median 6.
        for (std::size_t i = 0; i < both.size(); ++i) both[i] = update[i] + render[i];
        std::printf("frame ms:  median %.2f, p95 %.2f, max %.2f\n", Percentile(both, 0.5), Percentile(both, 0.95),
                    Percentile(both, 1.0));
        std::printf("start-up to the first intro frame: %.0f ms\n", startup * 1000);
        return update.empty() ? 1 : 0;
    }

    // One picture per stop for a sheet (in two rows), or the one asked for.
    const bool sheet = !run.sheet.empty();
    tour::Stop last = tour::Stop::MenuAfterLevel;
    // For a sheet the parse is skipped and the tour goes on to MenuAfterLevel; otherwise it ends
    // at the stop parsed here.
    if (!sheet && !tour::ParseStop(run.at, last)) {
        std::fprintf(stderr, "puffkin: no screen \"%s\" (one of %s)\n", run.at.c_str(), ScriptedScreens());
        return 2;
    }
    std::vector<std::string> shots, labels;
    const std::string tmp = sheet ? run.sheet + ".parts" : std::string();
    bool written = true;
    auto picture = [&](tour::Stop stop) {
        if (!sheet && stop != last) return;
        const std::string path = sheet ? tmp + "-" + tour::StopName(stop) + ".png" : run.screenshot;
        // The request must come before the frame, since presenting that frame is what fulfils it;
        // the result is read afterwards.
        sdl.RequestScreenshot(path);
        engine.RunFrame(kFrame);
        if (sdl.ScreenshotResult() != SdlBackend::ScreenshotState::Written) {
            std::fprintf(stderr, "puffkin: could not write %s\n", path.c_str());
            written = false;
            return;
        }
        shots.push_back(path);
        labels.emplace_back(tour::StopName(stop));
    };
    // The tour stops early on SIGINT or SIGTERM; what it wrote for a sheet goes with it.
    const bool toured = t.Run(picture, last);
    // Checked before the tour's own result, so an interrupted run reports the signal and not a
    // tour error.
    if (const int status = stopped()) {
        for (const auto& p : shots)
            if (sheet) std::remove(p.c_str());
        // Removed only if this run wrote it; otherwise a file already under that name is left
        // alone.
        if (!sheet && !shots.empty()) std::remove(run.screenshot.c_str());
        return status;
    }
    if (!toured) {
        std::fprintf(stderr, "puffkin: %s\n", t.error().c_str());
        for (const auto& p : shots)
            if (sheet) std::remove(p.c_str());
        return 1;
    }
    if (!written) return 1;
    if (!sheet) {
        std::printf("puffkin: wrote %s (%dx%d, %s)\n", run.screenshot.c_str(), sdl.PixelWidth(), sdl.PixelHeight(),
                    run.at.c_str());
        return 0;
    }
    std::string error;
    // The count is halved rounding up, which gives the columns for two rows: 9 pictures make 10 /
    // 2 = 5, 8 make 9 / 2 = 4.
    const bool ok =
        WriteContactSheet(shots, labels, int(shots.size() + 1) / 2, run.sheetCellWidth, run.sheet, bo.fontPath, error);
    // The single pictures go whether or not the sheet succeeded.
    for (const auto& p : shots) std::remove(p.c_str());
    if (!ok) {
        std::fprintf(stderr, "puffkin: could not write %s: %s\n", run.sheet.c_str(), error.c_str());
        return 1;
    }
    std::printf("puffkin: wrote %s (%zu screens at %dx%d)\n", run.sheet.c_str(), shots.size(), sdl.PixelWidth(),
                sdl.PixelHeight());
    return 0;
}

}  // namespace puffkin
