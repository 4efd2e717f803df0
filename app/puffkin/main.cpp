// The game: the whole scene (intro, menus, levels, calibration) on the SDL backend. Progress is kept
// in the player's data folder; a screenshot run keeps it in memory and changes nothing there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <memory>

#include "gameplay/GameController.h"
#include "levels/ContentLoader.h"
#include "platform/Engine.h"
#include "platform/FilePreferenceStore.h"
#include "platform/Log.h"
#include "platform/MemoryPreferenceStore.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Widgets.h"
#include "platform/sdl/SdlBackend.h"
#include "screens/GameScene.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"

using namespace puffkin;

namespace {

struct Options {
    std::string screenshot;
    std::string mic;
    int frames = -1;  // -1: until the window is closed (windowed), 90 (screenshot)
    int width = 1280, height = 720;
    bool listMics = false;
    bool fullscreen = false;
};

void Usage() {
    std::puts(
        "usage: puffkin [options]\n"
        "  --screenshot FILE  render the game without a display, write the last frame as PNG, exit\n"
        "  --frames N         frames to run (screenshot: before the picture, default 90)\n"
        "  --size WxH         window or picture size in pixels (default 1280x720)\n"
        "  --fullscreen       start in fullscreen (F11 toggles)\n"
        "  --mic NAME         capture device to use (also PUFFKIN_MIC); see --list-mics\n"
        "  --list-mics        print the capture devices and exit");
}

bool Parse(int argc, char** argv, Options& o) {
    if (const char* env = std::getenv("PUFFKIN_MIC")) o.mic = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "puffkin: %s needs %s\n", a.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--screenshot") {
            const char* v = value("a file name");
            if (!v) return false;
            o.screenshot = v;
        } else if (a == "--frames") {
            const char* v = value("a number");
            if (!v) return false;
            o.frames = std::atoi(v);
            if (o.frames <= 0) {
                std::fprintf(stderr, "puffkin: --frames needs a positive number, not \"%s\"\n", v);
                return false;
            }
        } else if (a == "--size") {
            const char* v = value("WIDTHxHEIGHT");
            if (!v) return false;
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
                std::fprintf(stderr, "puffkin: --size wants WIDTHxHEIGHT such as 1280x720, not \"%s\"\n", v);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--mic") {
            const char* v = value("a device name");
            if (!v) return false;
            o.mic = v;
        } else if (a == "--list-mics") {
            o.listMics = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--help" || a == "-h") {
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

// Keys for a desktop player: Enter or Space presses the play button of the title, Escape cancels
// a running level (the cancel button) and otherwise leaves the game.
void AttachKeys(Engine& e, GameScene& scene) {
    e.onKeyDown += [&e, &scene](Key k) {
        UIController* ui = scene.widgets.controller;
        if (!ui) return;
        Button* play = ui->playButton();
        if ((k == Key::Enter || k == Key::Space) && play && play->gameObject().activeInHierarchy()) {
            play->Click();
            return;
        }
        if (k == Key::Escape) {
            Button* cancel = ui->inGame() ? ui->inGame()->cancelButton() : nullptr;
            if (cancel && cancel->gameObject().activeInHierarchy() && scene.gameplay.controller->isRunning())
                cancel->Click();
            else
                e.RequestQuit();
        }
    };
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return 2;

    if (o.listMics) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        const auto names = SdlMicrophone::ListDevices();
        if (names.empty()) std::puts("No capture devices found.");
        for (const auto& n : names) std::puts(n.c_str());
        return 0;
    }

    // The content first: without it there is nothing to show, and the loader says what is wrong.
    ContentLoader loader(false);
    const LoadedContent content = loader.LoadContent(ContentDir());
    for (const auto& line : content.errors)
        if (line != content.fatalError) std::fprintf(stderr, "puffkin: %s\n", line.c_str());
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin: cannot start: %s\n", content.fatalError.c_str());
        return 1;
    }

    SdlBackendOptions bo;
    bo.width = o.width;
    bo.height = o.height;
    bo.fullscreen = o.fullscreen;
    bo.contentDir = ContentDir();
    bo.microphone = o.mic;
    const bool shot = !o.screenshot.empty();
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
    GameScene scene = BuildGameScene(engine, GameplayContent::From(content), *store, options);
    AttachKeys(engine, scene);

    if (shot) {
        const int frames = o.frames > 0 ? o.frames : 90;
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) backend.RequestScreenshot(o.screenshot);
            engine.RunFrame(1.0 / 60.0);
        }
        if (backend.ScreenshotResult() != SdlBackend::ScreenshotState::Written) {
            std::fprintf(stderr, "puffkin: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        std::printf("puffkin: wrote %s (%dx%d, %d frames)\n", o.screenshot.c_str(), backend.PixelWidth(),
                    backend.PixelHeight(), frames);
        return 0;
    }

    if (o.frames > 0) {
        // A bounded run in a real window (smoke tests under Xvfb).
        const double start = backend.NowSeconds();
        double last = start;
        for (int i = 0; i < o.frames && !engine.QuitRequested(); ++i) {
            const double now = backend.NowSeconds();
            engine.RunFrame(std::min(now - last, 0.1));
            last = now;
        }
        return 0;
    }
    engine.Run();
    return 0;
}
