/*
 * Plays a scripted flow against the real game scene and reports how far it got. FlowRun owns the
 * engine, the scene and the probe, and everything advances through its Frame, so clicks, waits and
 * the bot's voice share one game clock. FirstStart is the script: it alternates between waiting
 * for a state and acting on it, and gives up at the first wait that times out. Finish turns the
 * outcome into a FlowResult. FlowMain checks the arguments, loads the content, runs the flow and
 * maps the result to an exit status.
 */
#include "headless/Flow.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <utility>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "headless/FrameWriter.h"
#include "headless/SimCore.h"
#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"
#include "screens/GameScene.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UIQuestion.h"

namespace puffkin::sim {

namespace {

constexpr double kFrame = 1.0 / kFrameRate;

// The member order matters: the engine is built on the backend, and destruction runs in reverse,
// so the probe and scene go before the engine. The options are held by reference and must outlive
// the run.
struct FlowRun {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    GameScene scene;
    std::unique_ptr<FlowProbe> probe;
    const FlowOptions& options;
    FlowResult result;

    FlowRun(const LoadedContent& content, const FlowOptions& o) : options(o) {
        scene = BuildGameScene(engine, GameplayContent::Fresh(content), store);
        probe = std::make_unique<FlowProbe>(scene);
    }

    UIController& ui() { return *scene.widgets.controller; }

    // The probe samples after the engine's frame, so the state it records is the one that frame
    // ended in.
    void Frame() {
        engine.RunFrame(kFrame);
        probe->Sample();
        if (options.onFrame) options.onFrame(engine, engine.Time());
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest whole frame: at 60 frames a second, 0.6 s becomes 36
        // frames.
        for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) Frame();
    }
    // Steps until pred holds; on a timeout the run is marked stuck, waiting for `what`.
    bool Wait(const std::function<bool()>& pred, double maxSeconds, const char* what) {
        // The frame comes before the test, so a condition that already holds still costs one
        // frame. The reason is written only on a timeout.
        for (int i = 0, n = int(maxSeconds / kFrame + 0.5); i < n; ++i) {
            Frame();
            if (pred()) return true;
        }
        result.reason = what;
        return false;
    }
    bool WaitState(FlowState s, double maxSeconds) {
        return Wait([&] { return probe->state() == s; }, maxSeconds, FlowStateName(s));
    }
    // The frame run here lets the engine take the click before the script looks at the state
    // again.
    void Click(const Button& b) {
        backend.ClickWorld(b.HitRect().center());
        Frame();
    }

    // Microphone time comes from the sample count: 32000 samples at 16000 Hz are 2 s. A rate of
    // zero gives 0 instead of a division by zero.
    double MicSeconds() {
        HeadlessMicrophone& mic = backend.microphone();
        return mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
    }
    // Note times count from this call, while the generator gets microphone time, hence the offset:
    // with 12 s already recorded, a note at 0.05 sounds at 12.05. The voice is shared because the
    // generator outlives this function.
    void Voice(std::vector<SungNote> notes) {
        HeadlessMicrophone& mic = backend.microphone();
        const double offset = MicSeconds();
        auto voice = std::make_shared<BotVoice>(std::move(notes), mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
    }
    // The 60 s are far more than the 10 s FirstStart waits for a tone, so the note cannot run out
    // during a wait.
    void Hold(int midi) { Voice({{0.05, 60.0, midi}}); }
    void Silence() { backend.microphone().ClearSource(); }

    // The bot sings the level that has just started, as the simulator's level runs do.
    void SingCurrentLevel() {
        GameController& gc = *scene.gameplay.controller;
        LevelSO* level = gc.currentLevel();
        if (!level) return;
        // The timeline uses the controller's own transposition, so the planned notes fit the level
        // as it is being played.
        const auto timeline = BuildTimeline(*level, gc.transposition(), SceneGeometry(scene.gameplay));
        Voice(PlanSingingForCurrentLevel(scene.gameplay, timeline));
    }

    FlowResult Finish(bool ok) {
        result.ok = ok;
        result.states = probe->historyNames();
        // The probe tells where the flow stands, while the reason, set by Wait, tells what it was
        // waiting for.
        if (!ok) result.stuck = FlowStateName(probe->state());
        result.rangeLowest = scene.gameplay.saveGame->GetLowestTone();
        result.rangeHighest = scene.gameplay.saveGame->GetHighestTone();
        result.seconds = engine.Time();
        return result;
    }
};

// Each false return follows a failed Wait, so the result's reason is always filled in when this
// fails.
bool FirstStart(FlowRun& f) {
    UIController& ui = f.ui();
    if (!f.WaitState(FlowState::Title, 5.0)) return false;
    f.Run(0.5);
    f.Click(*ui.playButton());

    if (!f.WaitState(FlowState::CalibrationQuestion, 2.0)) return false;
    f.Run(0.6);  // the panel settles
    f.Click(*ui.question()->_okButton);

    if (!f.WaitState(FlowState::FirstCalibration, 2.0)) return false;
    UICalibration& calibration = *ui.calibration();
    // The low tone starts only after the panel reports that it is measuring.
    if (!f.Wait([&] { return calibration.isMeasuring(); }, 3.0, "the calibration to listen")) return false;
    f.Hold(f.options.lowTone);
    if (!f.Wait([&] { return calibration.state() == UICalibration::State::HighestTone; }, 10.0, "the low tone"))
        return false;
    f.Hold(f.options.highTone);
    if (!f.Wait([&] { return calibration.state() == UICalibration::State::Done; }, 10.0, "the high tone")) return false;
    f.Silence();
    f.Run(0.5);
    f.Click(*calibration._okButton);

    if (!f.WaitState(FlowState::TutorialQuestion, 3.0)) return false;
    f.Run(0.6);
    f.Click(*ui.question()->_okButton);

    if (!f.WaitState(FlowState::Playing, 2.0)) return false;
    // This must follow the wait for Playing at once: the notes are timed from this call, so extra
    // frames in between would make the whole song late.
    f.SingCurrentLevel();
    if (!f.WaitState(FlowState::LevelOver, 240.0)) return false;
    f.Silence();
    f.Run(2.0);  // the banner and its stars
    f.Click(*ui.inGame()->quitButton());

    if (!f.WaitState(FlowState::Menu, 3.0)) return false;
    f.Run(1.5);  // the menu buttons fade in
    return true;
}

}  // namespace

const std::vector<std::string>& FlowNames() {
    static const std::vector<std::string> names{"first-start"};
    return names;
}

// Each call builds a new FlowRun with its own preference store, so nothing saved by an earlier run
// carries over.
FlowResult RunFirstStartFlow(const LoadedContent& content, const FlowOptions& options) {
    FlowRun run(content, options);
    return run.Finish(FirstStart(run));
}

// A new flow needs a branch here as well as an entry in FlowNames, which FlowMain checks first.
FlowResult RunFlow(const std::string& name, const LoadedContent& content, const FlowOptions& options) {
    if (name == "first-start") return RunFirstStartFlow(content, options);
    FlowResult r;
    r.reason = "unknown flow \"" + name + "\"";
    return r;
}

std::string FlowJson(const FlowResult& r) {
    Json j = {{"result", r.ok ? "ok" : "failed"}, {"states", r.states}};
    if (!r.ok) {
        j["stuck"] = r.stuck;
        j["waitingFor"] = r.reason;
    }
    j["rangeLowest"] = r.rangeLowest;
    j["rangeHighest"] = r.rangeHighest;
    return JsonText(j);
}

namespace {

// Returns the status for bad arguments, so that callers can report and leave in one statement.
int FlowBad(const std::string& message) {
    std::fprintf(
        stderr,
        "puffkin-sim: %s\n"
        "usage: puffkin-sim --flow NAME [--tones LOW HIGH] [--frames DIR] [--every SECONDS] [--content DIR] [--log]\n"
        "  NAME: first-start\n"
        "  --tones LOW HIGH  the notes (MIDI numbers) the bot holds in the calibration (default 48 64)\n",
        message.c_str());
    return 2;
}

}  // namespace

int FlowMain(int argc, char** argv) {
    std::string name, framesDir;
    double every = 0.25;
    bool log = false;
    std::pair<int, int> tones{48, 64};
    std::filesystem::path contentDir = ContentLoader::DefaultContentDir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--flow") {
            if (!more) return FlowBad("--flow needs a flow name");
            name = argv[++i];
        } else if (a == "--frames") {
            if (!more) return FlowBad("--frames needs a folder");
            framesDir = argv[++i];
        } else if (a == "--every") {
            if (!more) return FlowBad("--every needs seconds");
            std::string error;
            if (!ReadRealArg(a, argv[++i], 0.001, 3600, every, error)) return FlowBad(error);
        } else if (a == "--content") {
            if (!more) return FlowBad("--content needs a folder");
            contentDir = argv[++i];
        } else if (a == "--tones") {
            // Both values must exist: with --tones at index 3, argc has to be at least 6.
            if (i + 2 >= argc) return FlowBad("--tones needs two MIDI numbers, LOW HIGH");
            std::string error;
            // The order is guaranteed because || evaluates left to right, so the first ++i reads
            // LOW and the second HIGH.
            if (!ReadIntArg(a, argv[++i], 24, 96, tones.first, error) ||
                !ReadIntArg(a, argv[++i], 24, 96, tones.second, error))
                return FlowBad(error);
            if (tones.first > tones.second)
                return FlowBad("--tones wants two MIDI numbers with 24 <= LOW <= HIGH <= 96");
        } else if (a == "--log") {
            log = true;
        } else {
            return FlowBad("\"" + a + "\" does not go with --flow");
        }
    }
    // An omitted --flow leaves the name empty and is turned down here too, before any content is
    // loaded.
    bool known = false;
    for (const auto& n : FlowNames()) known = known || n == name;
    if (!known) return FlowBad("unknown flow \"" + name + "\"");
    Debug::SetDebugLines(log);
    if (!log) Debug::SetSilent(true);

    ContentLoader loader(log);
    const LoadedContent content = loader.LoadContent(contentDir);
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin-sim: cannot load the content in %s: %s\n", contentDir.string().c_str(),
                     content.fatalError.c_str());
        return 1;
    }

    FlowOptions options;
    options.lowTone = tones.first;
    options.highTone = tones.second;
    std::unique_ptr<FrameWriter> frames;
    if (!framesDir.empty()) {
        std::string error;
        bool folderError = false;
        frames = FrameWriter::Open(framesDir, contentDir, every, error, folderError);
        if (!frames) {
            // A folder that cannot be made counts as a bad argument, status 2; a painter that
            // cannot start gives 1.
            if (folderError) return FlowBad(error);
            std::fprintf(stderr, "puffkin-sim: %s\n", error.c_str());
            return 1;
        }
        // The callback captures the writer by reference, which holds because frames lives until
        // after RunFlow returns.
        options.onFrame = [&](Engine& engine, double now) { frames->OnFrame(engine, now); };
    }
    const FlowResult r = RunFlow(name, content, options);
    std::printf("%s\n", FlowJson(r).c_str());
    if (!r.ok)
        std::fprintf(stderr, "puffkin-sim: the flow stuck in \"%s\", waiting for %s\n", r.stuck.c_str(),
                     r.reason.c_str());
    return r.ok ? 0 : 1;
}

}  // namespace puffkin::sim
