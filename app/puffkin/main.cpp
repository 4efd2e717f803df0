// The game: the whole scene (intro, menus, levels, calibration) on the SDL backend. Progress is kept
// in the player's data folder; a screenshot run keeps it in memory and changes nothing there.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <memory>

#include "Scripted.h"
#include "gameplay/GameController.h"
#include "levels/ContentLoader.h"
#include "levels/LevelContainerSO.h"
#include "levels/UserSongs.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/storage/FilePreferenceStore.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/storage/TextStore.h"
#include "platform/system/Analytics.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"
#include "platform/system/Paths.h"
#include "platform/system/System.h"
#include "platform/system/Translation.h"
#include "screens/GameScene.h"
#include "screens/UILanguageButton.h"

using namespace puffkin;

namespace {

// Turns the command line into one run of the game and its exit status. Parse fills an Options,
// then GameMain tries the kinds of run in a fixed order and returns from the first that applies:
// printing paths, listing microphones, a scripted run, a picture of the ordinary scene, a windowed
// run of limited length, the full game. The two printing runs come before the content is loaded,
// so they answer even when it is broken. The status is 1 for a failed start or picture, 2 for a
// bad command line and 128 plus the signal number after a stop signal; a scripted run returns its
// own.
struct Options {
    std::string screenshot;
    std::string mic;
    int frames = -1;  // -1: until the window is closed (windowed), 90 (screenshot)
    int width = 1280, height = 720;
    // Tells a typed --size 1280x720 from the untouched default; only the untouched one is replaced
    // for a bench run.
    bool sizeGiven = false;
    bool listMics = false;
    bool fullscreen = false;
    bool paths = false;
    bool log = false;
    // Offscreen runs that reach a screen by themselves (a bot sings).
    std::string at;
    std::string sheet;
    std::string levelId;
    LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Normal;
    // Negative means not given. --seconds takes 0.01 to 600, so a typed value cannot be mistaken
    // for it.
    double seconds = -1;
    // 0 means not given, and the bot then stays silent; --wrong itself starts at 1.
    int wrong = 0;
    int benchFrames = 0;
    std::string drop;
};

void Usage() {
    std::puts(
        "usage: puffkin [options]\n"
        "  --screenshot FILE  render the game without a display, write the last frame as PNG, exit\n"
        "  --frames N         frames to run (screenshot: before the picture, default 90)\n"
        "  --size WxH         window or picture size in pixels (default 1280x720)\n"
        "  --fullscreen       start in fullscreen (F11 toggles)\n"
        "  --mic NAME         capture device to use (also PUFFKIN_MIC); see --list-mics\n"
        "  --list-mics        print the capture devices and exit\n"
        "  --paths            print where the game finds its content and keeps progress, and exit\n"
        "  --log              also print the debug lines (warnings and errors are always printed)\n"
        "offscreen runs in which a bot plays (nothing is saved):\n"
        "  --screenshot FILE --at SCREEN  the picture of a screen (title, menu, level, success, ...;\n"
        "                     a wrong name lists them all)\n"
        "  --sheet FILE       every screen of a first start side by side in one PNG\n"
        "  --level ID DIFFICULTY  the song (see puffkin-sim --list) and Kids, Normal or Maestro\n"
        "  --seconds S        with --at level: seconds into the level (default 12)\n"
        "  --wrong K          with --at fail: the bot sings the K-th obstacle wrong (default: silence)\n"
        "  --drop FILE.mid    a MIDI file dropped on the window (imported for this run only); its song\n"
        "                     can be --level my-NAME and opens on the menu\n"
        "  --bench-frames N   time update and drawing of N frames of the level (default size 1920x1080)");
}

// Over four hours at 60 frames per second; more is a typing slip.
constexpr int kMaxFrames = 1000000;

// Reads the arguments from left to right, so a repeated option keeps its last value. On false the
// message is already on stderr and o may be half filled. Conflicts between options are left to
// GameMain, which sees the complete set, so the order on the command line does not matter for
// them.
bool Parse(int argc, char** argv, Options& o) {
    // Read before the arguments, so that a --mic found later overrides the environment.
    if (const char* env = std::getenv("PUFFKIN_MIC")) o.mic = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option by moving the loop's own i, so the loop goes on
        // behind the value: with "--frames 30 --log", i moves to 30 here and ++i then reaches
        // --log. The value is not looked at, so a following option name would be taken as the
        // value. Null means the arguments ran out.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "puffkin: %s needs %s\n", a.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        std::string error;
        // The reader's call is this function's argument, so it has run and filled error before the
        // body prints it; error is captured by reference for that reason.
        auto number = [&](bool ok) {
            if (!ok) std::fprintf(stderr, "puffkin: %s\n", error.c_str());
            return ok;
        };
        if (a == "--screenshot") {
            const char* v = value("a file name");
            if (!v) return false;
            o.screenshot = v;
        } else if (a == "--frames") {
            const char* v = value("a number");
            if (!v) return false;
            if (!number(ReadIntArg(a, v, 1, kMaxFrames, o.frames, error))) return false;
        } else if (a == "--size") {
            const char* v = value("WIDTHxHEIGHT");
            if (!v) return false;
            if (!number(ReadSizeArg(a, v, 16, 16, 8192, o.width, o.height, error))) return false;
            o.sizeGiven = true;
        } else if (a == "--mic") {
            const char* v = value("a device name");
            if (!v) return false;
            o.mic = v;
        } else if (a == "--list-mics") {
            o.listMics = true;
        } else if (a == "--paths") {
            o.paths = true;
        } else if (a == "--at") {
            const char* v = value("a screen name");
            if (!v) return false;
            // Checked while parsing, so a misspelt screen fails at once with the list of names,
            // before any content is loaded.
            if (!IsScriptedScreen(v)) {
                std::fprintf(stderr, "puffkin: --at wants one of %s, not \"%s\"\n", ScriptedScreens(), v);
                return false;
            }
            o.at = v;
        } else if (a == "--sheet") {
            const char* v = value("a PNG file name");
            if (!v) return false;
            o.sheet = v;
        } else if (a == "--level") {
            const char* id = value("a song id and a difficulty");
            // The second value is asked for only if the first was there. A bare --level therefore
            // prints one message, and testing d alone covers both.
            const char* d = id ? value("a difficulty (Kids, Normal or Maestro)") : nullptr;
            if (!d) return false;
            o.levelId = id;
            // Only the difficulty can be checked here; the song id is kept as typed because no
            // songs are loaded yet.
            if (const auto parsed = LevelContainerSO::ParseDifficulty(d)) o.difficulty = *parsed;
            else {
                std::fprintf(stderr, "puffkin: the difficulty is Kids, Normal or Maestro, not \"%s\"\n", d);
                return false;
            }
        } else if (a == "--wrong") {
            const char* v = value("an obstacle number");
            if (!v) return false;
            if (!number(ReadIntArg(a, v, 1, 1000000, o.wrong, error))) return false;
        } else if (a == "--seconds") {
            const char* v = value("a number of seconds");
            if (!v) return false;
            if (!number(ReadRealArg(a, v, 0.01, 600, o.seconds, error))) return false;
        } else if (a == "--drop") {
            const char* v = value("a MIDI file");
            if (!v) return false;
            o.drop = v;
        } else if (a == "--bench-frames") {
            const char* v = value("a number");
            if (!v) return false;
            if (!number(ReadIntArg(a, v, 1, kMaxFrames, o.benchFrames, error))) return false;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--log") {
            o.log = true;
        } else if (a == "--help" || a == "-h") {
            // Ends the process from inside the loop: arguments after --help are not looked at,
            // while a bad one before it has already failed.
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "puffkin: unknown option %s\n", a.c_str());
            Usage();
            return false;
        }
    }
    return true;
}

// The status follows the shell's convention, so a calling script can tell an interrupted run from
// a failed one: SIGINT (2) gives 130, SIGTERM (15) gives 143. frames is the number of frames
// finished.
int StoppedBySignal(int signo, const std::string& picture, int frames) {
    std::fprintf(stderr, "puffkin: stopped by %s after %d frames; %s not written\n", StopSignalName(signo), frames,
                 picture.c_str());
    return 128 + signo;
}

int GameMain(int argc, char** argv) {
    // Taken before anything else, so the start-up figure of a scripted run also covers parsing and
    // loading the content.
    const double startSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    Options o;
    if (!Parse(argc, argv, o)) return 2;
    Debug::SetDebugLines(o.log);
    // A sheet visits all stops and names its own output file, so an option that picks one screen
    // or another output contradicts it.
    if (!o.sheet.empty() && (!o.at.empty() || o.benchFrames > 0 || !o.screenshot.empty())) {
        std::fprintf(stderr, "puffkin: --sheet takes every screen; leave out --at, --screenshot and --bench-frames\n");
        return 2;
    }
    if (!o.at.empty() && o.benchFrames > 0) {
        std::fprintf(stderr, "puffkin: --at and --bench-frames exclude each other\n");
        return 2;
    }
    // The reverse is allowed: --screenshot without --at takes its picture from the ordinary scene
    // further down.
    if (!o.at.empty() && o.screenshot.empty()) {
        std::fprintf(stderr, "puffkin: --at needs --screenshot FILE\n");
        return 2;
    }

    if (o.paths) {
        std::printf("content: %s\nprogress: %s\n", ContentDir().c_str(), FilePreferenceStore::DefaultPath().c_str());
        // The language the screens would start in: the menu's saved choice, else the system's, as
        // long as its catalogue is there to read.
        // Read only: asking where things are changes nothing, not even a damaged file.
        Debug::SetSilent(true);
        // The saved values are copied into a store in memory, so ChooseLanguage can make its usual
        // choice without a FilePreferenceStore being opened on the player's file.
        MemoryPreferenceStore saved;
        {
            // If the file cannot be opened, nothing is inserted and text.str() is empty, so a
            // player who has saved nothing yet gets an answer too. Only str() is read afterwards,
            // so the failed state left on text does no harm.
            std::ifstream in(FilePreferenceStore::DefaultPath(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::map<std::string, std::int32_t> values;
            FilePreferenceStore::Parse(text.str(), values);
            for (const auto& [key, value] : values) saved.SetInt(key, value);
        }
        const std::string language = ChooseLanguage(saved, {LanguageFromEnvironment(std::getenv)});
        std::printf("language: %s\n", Translation::Use(language) ? language.c_str() : "en");
        return 0;
    }

    if (o.listMics) {
        // The last argument 0 keeps a driver the user has already set; otherwise the dummy one
        // lets the devices be listed without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        const auto names = SdlMicrophone::ListDevices();
        if (names.empty()) std::puts("No capture devices found.");
        for (const auto& n : names) std::puts(n.c_str());
        return 0;
    }

    // The content first: without it there is nothing to show, and the loader says what is wrong.
    ContentLoader loader(false);
    // Not const, because the player's imported songs are added to it below, once the scripted runs
    // have branched off.
    LoadedContent content = loader.LoadContent(ContentDir());
    // Errors other than the fatal one are reported and the game goes on without stopping. The
    // fatal text can be in this list as well, so it is left out here and printed once, below.
    for (const auto& line : content.errors)
        if (line != content.fatalError) std::fprintf(stderr, "puffkin: %s\n", line.c_str());
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin: cannot start: %s\n", content.fatalError.c_str());
        return 1;
    }

    // Returns before the player's preference file, imported songs and analytics are set up below.
    if (!o.at.empty() || o.benchFrames > 0 || !o.sheet.empty()) {
        ScriptedRun run;
        // at is empty only for a bench or a sheet run, since the condition above leaves no other
        // way in; the bench needs a level to time.
        run.at = o.at.empty() ? "level" : o.at;
        run.sheet = o.sheet;
        run.levelId = o.levelId;
        run.difficulty = o.difficulty;
        run.seconds = o.seconds;
        run.failObstacle = o.wrong;
        run.width = o.width;
        run.height = o.height;
        // A typed size wins even when it equals the default: --size 1280x720 is measured at that
        // size, no --size at 1920x1080.
        if (o.benchFrames > 0 && !o.sizeGiven) {
            run.width = 1920;
            run.height = 1080;
        }
        run.screenshot = o.screenshot;
        run.benchFrames = o.benchFrames;
        run.drop = o.drop;
        run.startSeconds = startSeconds;
        return RunScripted(run, content);
    }

    SdlBackendOptions bo;
    bo.width = o.width;
    bo.height = o.height;
    bo.fullscreen = o.fullscreen;
    bo.contentDir = ContentDir();
    bo.microphone = o.mic;
    // From here on --screenshot means the ordinary scene without a bot. The same flag keeps the
    // player's progress, songs and analytics out of the run.
    const bool shot = !o.screenshot.empty();
    bo.backgroundRasters = !shot;
    if (shot) {
        bo.offscreen = true;
        bo.audio = false;
    }
    SdlBackend backend(bo);
    if (!backend.Ok()) {
        std::fprintf(stderr, "puffkin: %s. Without a display, see the game with: puffkin --screenshot out.png\n",
                     backend.Error().c_str());
        return 1;
    }

    // A picture run must not answer questions or store anything for the player.
    std::unique_ptr<IPreferenceStore> store;
    if (shot) store = std::make_unique<MemoryPreferenceStore>();
    else store = std::make_unique<FilePreferenceStore>(FilePreferenceStore::DefaultPath());

    Engine engine(backend);
    engine.SetTargetFrameRate(60);
    GameSceneOptions options;
    options.isWindows = System::IsWindows();
    // The screens speak the system's language until one is chosen on the menu.
    options.systemLanguages = {LanguageFromEnvironment(std::getenv)};
    // The player's imported songs follow the built-in ones; a picture run shows only those.
    FolderTextStore userSongs(UserSongs::DefaultFolder(), ".toml");
    // Must be counted before AddTo, which puts the player's songs behind these. With 12 built-in
    // songs and 3 imported ones the value stays 12, and index 12 is the first imported song.
    options.builtInSongs = content.pack.levelContainers().size();
    if (!shot) {
        std::vector<std::string> songErrors;
        UserSongs::RemoveStaleWrites(userSongs, songErrors);
        UserSongs::AddTo(content, userSongs, songErrors);
        // Trouble with a player's song is only a warning and the game still starts, unlike a fatal
        // error in the game's own content.
        for (const auto& line : songErrors) Debug::LogWarning(line);
        options.userSongs = &userSongs;
    }
    // Only the player's own games are counted; a picture run counts nothing.
    Analytics analytics(shot ? std::string() : Analytics::DefaultPath());
    options.analytics = &analytics;
    // Declared last, as it is built on the engine, the store and the addresses of userSongs and
    // analytics. Locals are destroyed in reverse order, so the scene goes before the things it was
    // given; keep it below them.
    GameScene scene = BuildGameScene(engine, GameplayContent::From(content), *store, options);

    if (shot) {
        // Stopping between frames: the picture is written whole or not at all.
        CatchStopSignals();
        const int frames = o.frames > 0 ? o.frames : 90;
        for (int i = 0; i < frames; ++i) {
            // Tested before frame i runs, so i is the number of frames finished. A signal during
            // the last frame is no longer looked at: the picture is complete by then and the run
            // ends as usual.
            if (const int signo = StopSignalReceived()) return StoppedBySignal(signo, o.screenshot, i);
            // Requested ahead of the last RunFrame, so that this frame is the one written; after
            // the loop there would be no frame left to serve the request.
            if (i == frames - 1) backend.RequestScreenshot(o.screenshot);
            // A fixed step instead of the clock, so the picture shows the same moment however slow
            // the drawing is: the default 90 frames are 1.5 s of game time.
            engine.RunFrame(1.0 / 60.0);
        }
        // Anything but Written counts as failure, so a script does not take a missing file for a
        // finished picture.
        if (backend.ScreenshotResult() != SdlBackend::ScreenshotState::Written) {
            std::fprintf(stderr, "puffkin: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        std::printf("puffkin: wrote %s (%dx%d, %d frames)\n", o.screenshot.c_str(), backend.PixelWidth(),
                    backend.PixelHeight(), frames);
        return 0;
    }

    // SIGINT and SIGTERM end the game between two frames: progress is saved as it changes.
    CatchStopSignals();
    // Called after either loop below to turn the way it ended into the status: 0 when the window
    // was closed or the frames ran out, 130 after SIGINT.
    auto stopped = [] {
        const int signo = StopSignalReceived();
        if (signo) std::fprintf(stderr, "puffkin: stopped by %s\n", StopSignalName(signo));
        return signo ? 128 + signo : 0;
    };
    if (o.frames > 0) {
        // A bounded run in a real window (smoke tests under Xvfb).
        const double start = backend.NowSeconds();
        double last = start;
        for (int i = 0; i < o.frames && !engine.QuitRequested() && !StopSignalReceived(); ++i) {
            const double now = backend.NowSeconds();
            // The step is the real time since the previous frame began, capped at 0.1 s: after a
            // stall of 2 s the game moves on by 0.1 s instead of leaping ahead. The first step is
            // close to 0, as last begins at start.
            engine.RunFrame(std::min(now - last, 0.1));
            last = now;
        }
        return stopped();
    }
    engine.Run([] { return StopSignalReceived() != 0; });
    return stopped();
}

}  // namespace

// Only WiringError becomes a message and status 1; another exception would leave main and
// terminate the process.
int main(int argc, char** argv) {
    try {
        return GameMain(argc, argv);
    } catch (const WiringError& e) {
        // A fault of the build, not of the player's files: nothing has been saved or changed.
        std::fprintf(stderr, "puffkin: cannot start: %s\n", e.what());
        return 1;
    }
}
