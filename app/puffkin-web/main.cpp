// The game in a browser: the whole scene on the web backend (SDL's canvas, Web Audio out, the
// browser microphone), progress in local storage, content from the page's preloaded files. The
// browser owns the frame loop: each animation frame follows the wall clock in engine steps and
// draws once.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/GameController.h"
#include "gameplay/Piano.h"
#include "gameplay/Templates.h"
#include "levels/ContentLoader.h"
#include "levels/SaveGame.h"
#include "levels/UserSongs.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Json.h"
#include "platform/system/Log.h"
#include "platform/system/Paths.h"
#include "platform/system/System.h"
#include "platform/system/Translation.h"
#include "platform/ui/ScrollList.h"
#include "platform/web/KeyValueTextStore.h"
#include "platform/web/LocalStoragePreferenceStore.h"
#include "platform/web/WebBackend.h"
#include "screens/GameScene.h"
#include "screens/SongImport.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILanguageButton.h"
#include "screens/UILevelPause.h"
#include "screens/UIMessageShade.h"
#include "screens/UIQuestion.h"
#include "screens/UIUpperMenu.h"

using namespace puffkin;

namespace {

constexpr const char* kContentDir = "/content";
constexpr const char* kFont = "/fonts/DejaVuSans.ttf";
// Content folders the page fetches after the first frame, in packages of their own.
constexpr const char* kLateFolders[] = {"sounds/", "piano/"};
// The UI font with Greek and Cyrillic as well (the first package's has the Latin letters alone,
// which the page's own texts are written in): for song names, once it has come.
constexpr const char* kFontAll = "/fonts/DejaVuSans-all.ttf";

// Everything the page keeps alive between animation frames.
struct Game {
    std::unique_ptr<WebBackend> backend;
    BrowserLocalStorage storage;
    std::unique_ptr<LocalStoragePreferenceStore> store;
    KeyValueTextStore songs{storage};  // imported songs, beside the preferences
    std::unique_ptr<Engine> engine;
    GameScene scene;
    std::unique_ptr<FlowProbe> probe;
    double last = -1;
    int wins = 0, fails = 0;
    bool firstFrameShown = false;
    std::set<std::string> lateIn;  // what came after the first frame: kFontAll and kLateFolders
    bool softwareDrawing = false;  // WebGL emulated on the processor
    bool handsFree = false;        // a level or the calibration: the player sings and touches nothing
    bool backGuard = false;        // the page holds a history entry that the back gesture takes
    FlowState shownFlow = FlowState::Start;
    std::string pageLanguage;  // the language the page's own words were last given
    std::int64_t drawn = 0;    // frames drawn (engine steps may be more)
    // Software drawing at the device's pixels is measured once over a level's first seconds.
    double levelSince = -1;  // when the running level was first seen
    std::int64_t levelDrawn = 0;
    bool rateJudged = false;
    double measuredFps = 0;
};
Game* g_game = nullptr;

// Frames a second below this at the device's pixels, and software drawing drops to CSS pixels:
// soft, but a level that stutters is worse.
constexpr double kLeastFps = 55;
constexpr double kJudgeFrom = 1.5, kJudgeFor = 3;  // seconds into the level

void JudgeFrameRate(Game& g, bool running, double now) {
    if (g.rateJudged || !g.softwareDrawing || g.backend->DrawsAtCssPixels()) return;
    if (!running || g.scene.gameplay.controller->isPaused()) {
        g.levelSince = -1;  // start again with the next stretch of play
        return;
    }
    if (g.levelSince < 0) {
        g.levelSince = now;
        g.levelDrawn = g.drawn;
        return;
    }
    if (now - g.levelSince < kJudgeFrom) {
        g.levelDrawn = g.drawn;
        return;
    }
    const double span = now - g.levelSince - kJudgeFrom;
    if (span < kJudgeFor) return;
    g.rateJudged = true;
    g.measuredFps = double(g.drawn - g.levelDrawn) / span;
    if (g.measuredFps >= kLeastFps) {
        Debug::Log("drawing: " + std::to_string(int(g.measuredFps)) + " frames a second at the device's pixels");
        return;
    }
    g.backend->DrawAtCssPixels();
    Debug::Log("drawing: " + std::to_string(int(g.measuredFps)) +
               " frames a second at the device's pixels; drawing at CSS pixels from now on");
}

// The JavaScript in these blocks is not C++: the formatter leaves it alone.
// clang-format off
EM_JS(void, puffkin_page_fatal, (const char* message), {
    if (Module["onFatal"]) Module["onFatal"](UTF8ToString(message));
});
EM_JS(void, puffkin_page_first_frame, (), {
    if (Module["onFirstFrame"]) Module["onFirstFrame"]();
});
// Whether the browser's WebGL runs without a graphics processor. The page finds out while the
// program downloads (making a WebGL context takes a tenth of a second with a software one).
EM_JS(int, puffkin_page_software_webgl, (), {
    return Module["softwareWebGL"] && Module["softwareWebGL"]() ? 1 : 0;
});
// Switches in the page's address: "?log" turns on the debug lines (off for players: one per pitch
// event), "?webgl" draws with WebGL even where it has no graphics processor (more below).
EM_JS(int, puffkin_page_param, (const char* name), {
    try { return new URLSearchParams(location.search).has(UTF8ToString(name)) ? 1 : 0; } catch (e) { return 0; }
});
// The canvas's place on the page in CSS pixels: the page keeps it out of a notch's safe area.
EM_JS(double, puffkin_page_canvas_rect, (int part), {
    const r = Module["canvas"].getBoundingClientRect();
    return [r.left, r.top, Math.max(1, r.width), Math.max(1, r.height)][part];
});
// A page served beside this one, as a full http(s) address (the game opens only those).
EM_JS(void, puffkin_page_sibling_url, (const char* name, char* out, int size), {
    stringToUTF8(new URL(UTF8ToString(name), location.href).href, out, size);
});
// The browser's languages, most wanted first, one per line ("fr-FR\nfr\nen").
EM_JS(void, puffkin_page_languages, (char* out, int size), {
    const list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
    stringToUTF8(list.join("\n"), out, size);
});
EM_JS(void, puffkin_page_language, (const char* code), {
    if (Module["onLanguage"]) Module["onLanguage"](UTF8ToString(code));
});
EM_JS(void, puffkin_page_hands_free, (int on), {
    if (Module["onHandsFree"]) Module["onHandsFree"](!!on);
});
// While a level runs the page keeps a history entry of its own, so that the back gesture pauses
// the level and asks instead of leaving the page.
EM_JS(void, puffkin_page_back_guard, (int on), {
    if (Module["onBackGuard"]) Module["onBackGuard"](!!on);
});
EM_JS(void, puffkin_page_flow, (const char* name), {
    if (Module["onFlow"]) Module["onFlow"](UTF8ToString(name));
});
// clang-format on

void Frame(void*) {
    Game& g = *g_game;
    const double now = g.backend->NowSeconds();
    // A slow phone draws fewer frames but the game keeps the voice's pace; a tab in the
    // background gets no frames, and coming back does not jump the game ahead.
    g.engine->AdvanceWallClock(g.last < 0 ? 1.0 / 60.0 : now - g.last);
    g.last = now;
    ++g.drawn;
    const FlowState flow = g.probe->Sample();
    if (flow != g.shownFlow) {
        g.shownFlow = flow;
        puffkin_page_flow(FlowStateName(flow));
    }
    const bool running = g.scene.gameplay.controller->isRunning();
    JudgeFrameRate(g, running, now);
    const UICalibration* calibration = g.scene.widgets.calibration;
    const bool handsFree = running || (calibration && calibration->isOpen());
    if (handsFree != g.handsFree) {
        g.handsFree = handsFree;
        puffkin_page_hands_free(handsFree ? 1 : 0);
    }
    const bool guard = running && !(g.scene.pause && g.scene.pause->isAskingToLeave());
    if (guard != g.backGuard) {
        g.backGuard = guard;
        puffkin_page_back_guard(guard ? 1 : 0);
    }
    // The page's notices and buttons speak the game's language, also after a change on the menu.
    if (Translation::Current() != g.pageLanguage) {
        g.pageLanguage = Translation::Current();
        puffkin_page_language(g.pageLanguage.c_str());
    }
    if (!g.firstFrameShown) {
        g.firstFrameShown = true;
        puffkin_page_first_frame();
    }
}

// The question waiting for an answer, in one line; empty when none is.
std::string QuestionShown(UIController* ui) {
    const UIQuestion* q = ui ? ui->question() : nullptr;
    if (!q || !q->isWaitingForAnswer() || !q->_questionText) return {};
    std::string text = q->_questionText->text;
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// The menu's tutorial button as it reads: the test sees which language the screens speak.
std::string TutorialCaption(const GameScene& scene) {
    if (!scene.widgets.tutorialButton) return {};
    const GameObject* caption = scene.widgets.tutorialButton->gameObject().FindChild("Caption");
    const TextLabel* label = caption ? caption->GetComponent<TextLabel>() : nullptr;
    return label ? label->text : std::string();
}

// A button's centre in CSS pixels of the canvas; nothing while it is hidden.
void AddButton(Json& buttons, const char* name, Button* b) {
    Game& g = *g_game;
    if (!b || !b->gameObject().activeInHierarchy()) return;
    const Vec2 v = g.engine->MainCamera().WorldToViewport(b->HitRect().center());
    const double x = puffkin_page_canvas_rect(0), y = puffkin_page_canvas_rect(1);
    const double w = puffkin_page_canvas_rect(2), h = puffkin_page_canvas_rect(3);
    buttons[name] = {JsonRounded(x + v.x * w, 1), JsonRounded(y + (1 - v.y) * h, 1)};
}

// How many of the piano's notes have their samples (the rest are silence until they arrive).
int PianoNotesIn() {
    const Piano* piano = g_game->scene.gameplay.piano;
    int n = 0;
    if (piano)
        for (const auto& note : piano->_noteSounds)
            if (note.sound && note.sound->samples.size() > 4410) ++n;
    return n;
}

// The top menu's row of buttons in CSS pixels (left, top, right, bottom): the page puts its
// import button beside it or under it, where no button of the game lies.
Json UpperMenuRect(UIUpperMenu* menu) {
    Game& g = *g_game;
    if (!menu || !menu->gameObject().activeInHierarchy()) return nullptr;
    std::vector<Button*> buttons;
    menu->gameObject().GetComponentsInChildren(buttons);
    bool any = false;
    Rect r{0, 0, 0, 0};
    for (Button* b : buttons) {
        const Rect h = b->HitRect();
        r = any ? Rect{std::min(r.xMin, h.xMin), std::min(r.yMin, h.yMin), std::max(r.xMax, h.xMax),
                       std::max(r.yMax, h.yMax)}
                : h;
        any = true;
    }
    if (!any) return nullptr;
    const Vec2 a = g.engine->MainCamera().WorldToViewport({r.xMin, r.yMax});
    const Vec2 b = g.engine->MainCamera().WorldToViewport({r.xMax, r.yMin});
    const double x = puffkin_page_canvas_rect(0), y = puffkin_page_canvas_rect(1);
    const double w = puffkin_page_canvas_rect(2), h = puffkin_page_canvas_rect(3);
    return {JsonRounded(x + a.x * w, 1), JsonRounded(y + (1 - a.y) * h, 1), JsonRounded(x + b.x * w, 1),
            JsonRounded(y + (1 - b.y) * h, 1)};
}

// The songs in the table, the last one's name and stars, and the import message on screen.
void AddSongs(Json& status) {
    Game& g = *g_game;
    if (!g.scene.gameplay.controller || !g.scene.gameplay.saveGame) return;
    const auto& songs = g.scene.gameplay.controller->levelContainers();
    status["songs"] = songs.size();
    if (!songs.empty()) {
        const auto& last = *songs.back();
        status["lastSong"] = last.levelName();
        Json& stars = status["lastStars"] = Json::array();
        for (int d = 0; d < 3; ++d)
            stars.push_back(
                g.scene.gameplay.saveGame->GetStarsForLevel(last.GetUniqueId(LevelContainerSO::Difficulty(d))));
    }
    std::string message;
    if (g.scene.songImport)
        for (const auto& line : g.scene.songImport->message()) message += (message.empty() ? "" : " ") + line;
    status["importMessage"] = message;
}

}  // namespace

extern "C" {

// What the page shows and what its test checks: the flow state, the level results, the samples
// the microphone has delivered and where the buttons of the current screen are.
EMSCRIPTEN_KEEPALIVE const char* puffkin_web_status() {
    static std::string out;
    if (!g_game) return "{}";
    Game& g = *g_game;
    UIController* ui = g.scene.widgets.controller;
    Json buttons = Json::object();
    if (ui) {
        AddButton(buttons, "play", ui->playButton());
        if (UIQuestion* q = ui->question()) {
            AddButton(buttons, "questionOk", q->_okButton);
            AddButton(buttons, "questionCancel", q->_cancelButton);
        }
        if (auto* t = ui->tutorialButton()) AddButton(buttons, "tutorial", t->button());
        if (UIUpperMenu* m = ui->upperButtonContainer()) AddButton(buttons, "privacy", m->_privacyPolicyButton);
        if (UILanguageButton* l = g.scene.widgets.language) AddButton(buttons, "language", l->_button);
        if (UIInGame* in = ui->inGame()) {
            AddButton(buttons, "cancel", in->cancelButton());
            AddButton(buttons, "quit", in->quitButton());
        }
        if (g.scene.pause) AddButton(buttons, "goOn", g.scene.pause->_goOnButton);
        if (UICalibration* c = ui->calibration()) AddButton(buttons, "calibrationCancel", c->_cancelButton);
    }
    const auto& mic = g.backend->microphone();
    Json status = {{"flow", FlowStateName(g.probe->state())},
                   {"wins", g.wins},
                   {"fails", g.fails},
                   {"running", g.scene.gameplay.controller->isRunning()},
                   {"paused", g.scene.gameplay.controller->isPaused()},
                   {"question", QuestionShown(ui)},
                   {"micSamples", mic.capture().totalWritten()},
                   {"micRate", mic.capture().sampleRate()},
                   {"mic", mic.DeviceName()},
                   {"soundOut", g.backend->sdl().HasAudioOutput()},
                   {"softwareDrawing", g.softwareDrawing},
                   {"cssPixels", g.backend->DrawsAtCssPixels()},
                   // Rounded down, so that 54.96 (drawn at CSS pixels) never reads as 55.
                   {"measuredFps", JsonRounded(std::floor(g.measuredFps * 10) / 10, 1)},
                   {"pixels", {g.backend->PixelWidth(), g.backend->PixelHeight()}},
                   {"frames", g.engine->FrameCount()},
                   {"drawn", g.drawn},
                   {"time", g.engine->Time()},
                   {"language", Translation::Current()},
                   {"tutorialCaption", TutorialCaption(g.scene)},
                   {"tableScroll", g.scene.levelTable.list ? g.scene.levelTable.list->scrollPosition() : 0.0f},
                   {"buttons", std::move(buttons)}};
    AddSongs(status);
    status["upperMenu"] = UpperMenuRect(ui ? ui->upperButtonContainer() : nullptr);
    status["importShade"] = g.scene.importShade && g.scene.importShade->isShown();
    status["pianoNotes"] = PianoNotesIn();
    status["pianoNotesAll"] = PianoNoteNames().size();
    Json late = Json::array();
    for (const std::string& in : g_game->lateIn) late.push_back(in);
    status["lateIn"] = std::move(late);
    out = JsonText(status);
    return out.c_str();
}

// The page has unpacked a package fetched after the first frame (the font with every script, the
// level sounds, the piano's samples): texts are drawn with that font, and the clips standing in
// for the sounds take them. Returns 1 once nothing waits.
EMSCRIPTEN_KEEPALIVE int puffkin_web_late_files() {
    if (!g_game || !g_game->engine) return 0;
    Game& g = *g_game;
    ClipLibrary& clips = g.engine->Clips();
    if (std::FILE* f = g.lateIn.count(kFontAll) ? nullptr : std::fopen(kFontAll, "rb")) {
        std::fclose(f);
        g.lateIn.insert(kFontAll);
        g.backend->sdl().UseFont(kFontAll);
        Debug::Log("content: the font with every script in");
    }
    for (const char* folder : kLateFolders) {
        if (!g.lateIn.count(folder) && clips.Arrived(folder) == 0) {
            g.lateIn.insert(folder);
            Debug::Log(std::string("content: ") + folder + " in");
        }
    }
    return g.lateIn.size() == std::size(kLateFolders) + 1 ? 1 : 0;
}

// A MIDI file the page's picker read: imported, kept in the browser's storage and opened in the
// table. Returns the song's row, or -1 (the game says why on screen).
EMSCRIPTEN_KEEPALIVE int puffkin_web_import(const std::uint8_t* data, int size, const char* name) {
    if (!g_game || !g_game->scene.songImport || !data || size < 0) return -1;
    const std::vector<std::uint8_t> bytes(data, data + size);
    return g_game->scene.songImport->ImportBytes(bytes, name ? name : "song.mid");
}

}  // extern "C"

// The one function of the page that catches an exception (the build allows it alone to, which
// keeps the rest free of the cost): a scene wired wrong says so on the page instead of leaving
// it blank. Returns false with the message in `error`.
extern "C" __attribute__((noinline)) bool puffkin_build_scene(Game* g, const LoadedContent* content,
                                                              const GameSceneOptions* options, std::string* error) {
    try {
        g->scene = BuildGameScene(*g->engine, GameplayContent::From(*content), *g->store, *options);
        return true;
    } catch (const WiringError& e) {
        *error = e.what();
        return false;
    }
}

int main() {
    Debug::SetDebugLines(puffkin_page_param("log") != 0);
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(kContentDir);
    for (const auto& line : content.errors)
        if (line != content.fatalError) Debug::LogWarning(line);
    if (!content.ok()) {
        const std::string message =
            "The game's content could not be loaded: " + content.fatalError + ". Reload the page.";
        Debug::LogError(message);
        puffkin_page_fatal(message.c_str());
        return 1;
    }

    g_game = new Game();
    Game& g = *g_game;
    SdlBackendOptions bo;
    bo.width = int(puffkin_page_canvas_rect(2) + 0.5);
    bo.height = int(puffkin_page_canvas_rect(3) + 0.5);
    bo.contentDir = kContentDir;
    bo.fontPath = kFont;
    bo.altEnterTogglesFullscreen = false;
    bo.backgroundRasters = true;  // taken only where the build has threads
    g.softwareDrawing = puffkin_page_param("webgl") == 0 && puffkin_page_software_webgl() != 0;
    // Emulated WebGL costs far more processor than drawing the pixels ourselves, and takes it
    // from the browser's audio thread (a starved one slows the microphone behind the game).
    if (g.softwareDrawing) Debug::Log("drawing: WebGL has no graphics processor here; drawing in software");
    bo.softwareRenderer = g.softwareDrawing;
    g.backend = std::make_unique<WebBackend>(bo);
    // "?cssPixels" draws software at CSS pixels from the start, "?devicePixels" keeps the
    // device's pixels however slow (for measuring both).
    if (puffkin_page_param("cssPixels")) g.backend->DrawAtCssPixels();
    g.rateJudged = puffkin_page_param("devicePixels") != 0;
    if (!g.backend->Ok()) {
        const std::string message = "This browser could not start the game's drawing (" + g.backend->Error() +
                                    "). Try another browser, or turn on hardware acceleration.";
        Debug::LogError(message);
        puffkin_page_fatal(message.c_str());
        return 1;
    }
    g.store = std::make_unique<LocalStoragePreferenceStore>(g.storage);
    g.engine = std::make_unique<Engine>(*g.backend);
    g.engine->SetTargetFrameRate(60);
    GameSceneOptions options;
    options.isWindows = false;
    char privacy[2048] = {};
    puffkin_page_sibling_url("privacy.html", privacy, int(sizeof privacy));
    options.privacyPolicyUrl = privacy;
    options.builtInSongs = content.pack.levelContainers().size();
    // The screens speak the browser's language until one is chosen on the menu.
    char languages[512] = {};
    puffkin_page_languages(languages, int(sizeof languages));
    for (std::string_view rest = languages; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0) options.systemLanguages.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::vector<std::string> songErrors;
    UserSongs::AddTo(content, g.songs, songErrors);
    for (const auto& line : songErrors) Debug::LogWarning(line);
    options.userSongs = &g.songs;
    // The level sounds and the piano's samples arrive after the first frame (packages of their
    // own): silence stands in for them until puffkin_web_late_files.
    for (const char* folder : kLateFolders) g.engine->Clips().ExpectLater(folder);
    if (std::string error; !puffkin_build_scene(&g, &content, &options, &error)) {
        const std::string message = "The game could not be put together (" + error +
                                    "). Reload the page; if it stays, "
                                    "the page itself is broken.";
        Debug::LogError(message);
        puffkin_page_fatal(message.c_str());
        return 1;
    }
    g.probe = std::make_unique<FlowProbe>(g.scene);
    g.scene.gameplay.controller->onWinGame += [] { ++g_game->wins; };
    g.scene.gameplay.controller->onFailGame += [] { ++g_game->fails; };

    // Frames come with the display's refresh; the loop never returns, so main's stack stays.
    emscripten_set_main_loop_arg(Frame, nullptr, 0, 1);
    return 0;
}
