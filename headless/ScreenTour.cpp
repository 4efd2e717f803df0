/*
 * Plays the real game scene frame by frame from the title to the menu after a won level, halting
 * at named stops where a callback may look at the screen. The constructor resolves the song;
 * Tour::Run is then one straight script in which a step clicks a button or calls a controller and
 * polls with RunUntil until the expected screen is up. Each step relies on the state the previous
 * one left, so the order is part of the logic. The bot's voice reaches the game through a
 * generator set on the headless microphone, timed by that microphone's own sample count. A wait
 * that runs out ends the tour with a message in _error.
 */
#include "headless/ScreenTour.h"

#include <memory>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "headless/SimCore.h"
#include "levels/SaveGame.h"
#include "platform/audio/HeadlessMicrophone.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/system/CommandLine.h"
#include "screens/GameScene.h"
#include "screens/MenuController.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILevelsTable.h"
#include "screens/UIQuestion.h"

namespace puffkin::tour {

namespace {

// Waits are counted in steps of this size, so a limit of 10 s means 600 frames of game time
// however long they take to draw.
constexpr double kFrame = 1.0 / 60.0;

struct Named {
    Stop stop;
    const char* name;
};
// The one table behind the order, the printing and the parsing of stops. A new Stop needs a row
// here at the place where the tour reaches it; without one StopName gives "?" and ParseStop cannot
// find it.
constexpr Named kNames[] = {
    {Stop::Title, "title"},
    {Stop::QuitQuestion, "quit-question"},
    {Stop::CalibrationQuestion, "calibration-question"},
    {Stop::CalibrationLow, "calibration"},
    {Stop::CalibrationHigh, "calibration-high"},
    {Stop::TutorialQuestion, "tutorial-question"},
    {Stop::Menu, "menu"},
    {Stop::MenuQuitQuestion, "menu-quit-question"},
    {Stop::Level, "level"},
    {Stop::Cancel, "cancel"},
    {Stop::Fail, "fail"},
    {Stop::Success, "success"},
    {Stop::MenuAfterLevel, "menu-after-level"},
};

// The two tones the bot holds in the calibration: a comfortable low and high of a lower voice.
constexpr int kLowTone = 48;
constexpr int kHighTone = 67;

}  // namespace

const std::vector<Stop>& AllStops() {
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<Stop> all = [] {
        std::vector<Stop> v;
        for (const Named& n : kNames) v.push_back(n.stop);
        return v;
    }();
    return all;
}

const char* StopName(Stop stop) {
    for (const Named& n : kNames)
        if (n.stop == stop) return n.name;
    return "?";
}

// Matches the whole name, case included. On failure out keeps its old value, so the result must be
// checked first.
bool ParseStop(const std::string& name, Stop& out) {
    for (const Named& n : kNames)
        if (name == n.name) {
            out = n.stop;
            return true;
        }
    return false;
}

std::string StopNames() {
    std::string s;
    // The separator goes in front of each name but the first, because s is empty only then.
    for (const Named& n : kNames) s += (s.empty() ? "" : ", ") + std::string(n.name);
    return s;
}

// Wipes the whole store, not just the answers to the questions, so pass one whose contents may be
// lost.
void PrepareStore(IPreferenceStore& store) { store.DeleteAll(); }

// Keeps references to the engine, scene and microphone, which must outlive the tour. The gameplay
// controller must exist already, since its song list is read here.
Tour::Tour(Engine& engine, GameScene& scene, HeadlessMicrophone& mic, Options options)
    : _engine(engine), _scene(scene), _mic(mic), _options(std::move(options)) {
    const auto& songs = _scene.gameplay.controller->levelContainers();
    // Stays -2 when the id is not found, or when no id is given and the pack is empty; Run refuses
    // to begin in both cases. If two songs shared an id, the later one would be taken.
    _song = -2;
    if (_options.songId.empty()) {
        if (!songs.empty()) _song = 0;
    } else {
        for (std::size_t i = 0; i < songs.size(); ++i)
            if (songs[i]->_uniqueId == _options.songId) _song = int(i);
    }
}

void Tour::Frame() { _engine.RunFrame(kFrame, _options.drawEveryFrame); }

// Both stop early when SIGINT or SIGTERM arrives (a picture run then writes nothing).
bool Tour::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    // Adding 0.5 rounds to the nearest frame, so 1.2 s gives 72 even if the division lands just
    // below. The condition is tested after a frame, so at least one frame passes even if it held
    // beforehand.
    for (int i = 0, n = int(maxSeconds / kFrame + 0.5); i < n && !StopSignalReceived(); ++i) {
        Frame();
        if (pred()) return true;
    }
    return false;
}

void Tour::Run(double seconds) {
    for (int i = 0, n = int(seconds / kFrame + 0.5); i < n && !StopSignalReceived(); ++i) Frame();
}

// The microphone's clock: recorded samples over sample rate, or 0 while there is no rate to divide
// by.
static double MicSeconds(const HeadlessMicrophone& mic) {
    return mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
}

// Holds one tone until another source replaces it; the end at 600 s lies beyond any wait in the
// calibration. The voice carries state from sample to sample, so the generator shares it through a
// pointer instead of copying it.
void Tour::Sing(int midi) {
    const double offset = MicSeconds(_mic);
    auto voice = std::make_shared<sim::BotVoice>(std::vector<sim::SungNote>{{0.05, 600, midi}},
                                                 _mic.sampleRate() > 0 ? _mic.sampleRate() : 16000);
    // The generator is asked in microphone time. With 7 s already recorded, t = 7.05 becomes 0.05
    // in the voice's time, where the note begins.
    _mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
}

void Tour::Silence() { _mic.ClearSource(); }

// Needs a level that has been started, and takes this moment as the level's time zero, so it is
// called as soon as isRunning turns true. Obstacles count from 1; 0 matches none and gives a
// correct performance.
void Tour::SingCurrentLevel(int wrongObstacle) {
    GameController& gc = *_scene.gameplay.controller;
    const auto timeline =
        sim::BuildTimeline(*gc.currentLevel(), gc.transposition(), sim::SceneGeometry(_scene.gameplay));
    sim::BotPlan plan;
    plan.wrongObstacle = wrongObstacle;
    const auto sung = sim::PlanSingingForCurrentLevel(_scene.gameplay, timeline, plan);
    const double offset = MicSeconds(_mic);
    auto voice = std::make_shared<sim::BotVoice>(sung, _mic.sampleRate() > 0 ? _mic.sampleRate() : 16000);
    _mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
}

// Returns false so that a step can record its message and leave Run in one statement.
bool Tour::Fail(const std::string& what) {
    _error = "could not reach " + what;
    return false;
}

// Returns true as soon as last has been shown and leaves the scene in that state. After a stop
// signal the next wait fails at once, so the tour ends with an ordinary error.
bool Tour::Run(const std::function<void(Stop)>& atStop, Stop last) {
    if (_song < -1) return Fail("a song \"" + _options.songId + "\" (not in the pack)");
    UIController& ui = *_scene.widgets.controller;
    GameController& game = *_scene.gameplay.controller;
    MenuController& menu = *_scene.menu;
    auto stop = [&](Stop s) {
        // With drawing off between stops the screen is out of date, so one more frame is run
        // before the callback looks at it.
        if (!_options.drawEveryFrame) _engine.RunFrame(kFrame);  // the stop as it is drawn
        if (atStop) atStop(s);
        return s == last;
    };
    // A panel still moving would be caught halfway in a picture, so the stops with panels wait for
    // its tween to end.
    auto panelAtRest = [&](const GameObject& o) { return !_engine.Tweens().IsTweening(o); };
    // The text is compared because one UIQuestion serves all the questions; being open does not
    // tell which one is being asked.
    auto questionUp = [&](const std::string& text) {
        UIQuestion* q = ui.question();
        return q && q->isWaitingForAnswer() && q->question() == text && panelAtRest(q->gameObject());
    };
    auto calibrationMeasuring = [&] {
        UICalibration* c = ui.calibration();
        return c && c->isMeasuring() && panelAtRest(*c->panel());
    };

    Frame();
    if (!RunUntil([&] { return ui.playButton()->gameObject().activeInHierarchy() && ui.playButtonAlpha() >= 1; }, 10))
        return Fail("the title");
    Run(0.6);  // the maker credit has faded in
    if (stop(Stop::Title)) return true;

    // Escape on the title asks before quitting; the player stays.
    ui.AskToQuit();
    if (!RunUntil([&] { return questionUp(UIQuestion::kQuit); }, 5)) return Fail("the quit question");
    if (stop(Stop::QuitQuestion)) return true;
    ui.question()->_cancelButton->Click();
    // The dialog must be gone before play is clicked, as the next question appears in the same
    // object.
    if (!RunUntil([&] { return !ui.question()->gameObject().activeInHierarchy(); }, 5))
        return Fail("the title after the quit question");

    ui.playButton()->Click();
    if (!RunUntil([&] { return questionUp(UIQuestion::kCallibration); }, 5)) return Fail("the calibration question");
    if (stop(Stop::CalibrationQuestion)) return true;

    ui.question()->_okButton->Click();
    if (!RunUntil(calibrationMeasuring, 5)) return Fail("the calibration");
    // The tone sounds on after the stop, because the calibration still has to finish measuring it
    // before it asks for the high one.
    Sing(kLowTone);
    Run(1.2);
    if (stop(Stop::CalibrationLow)) return true;

    // Taken only now, when calibrationMeasuring has seen that the pointer is not null.
    UICalibration& calibration = *ui.calibration();
    if (!RunUntil([&] { return calibration.state() == UICalibration::State::HighestTone; }, 8))
        return Fail("the high tone of the calibration");
    Sing(kHighTone);
    Run(1.2);
    if (stop(Stop::CalibrationHigh)) return true;

    if (!RunUntil([&] { return calibration.state() == UICalibration::State::Done; }, 8))
        return Fail("the end of the calibration");
    // The held tone would otherwise run on into the following screens.
    Silence();
    calibration._okButton->Click();
    if (!RunUntil([&] { return questionUp(UIQuestion::kTutorial); }, 5)) return Fail("the tutorial question");
    if (stop(Stop::TutorialQuestion)) return true;

    ui.question()->_cancelButton->Click();
    if (!RunUntil(
            [&] {
                auto* b = ui.tutorialButton();
                return ui.levelTable()->isAtRest() && b && b->button()->interactable && b->alpha() >= 1;
            },
            10))
        return Fail("the menu");
    // A row opened, as the player sees it after a tap or an arrow key.
    ui.levelTable()->FocusRow(ui.levelTable()->RowOfSong(std::max(0, _song)));
    Run(1.0);
    if (stop(Stop::Menu)) return true;

    ui.AskToQuit();
    if (!RunUntil([&] { return questionUp(UIQuestion::kQuit); }, 5)) return Fail("the quit question of the menu");
    if (stop(Stop::MenuQuitQuestion)) return true;
    ui.question()->_cancelButton->Click();
    if (!RunUntil([&] { return !ui.question()->gameObject().activeInHierarchy(); }, 5))
        return Fail("the menu after the quit question");

    // The level is chosen through the menu controller, not by a click on the row opened above.
    menu.OnLevelSelected(_song, _options.difficulty);
    if (!RunUntil([&] { return game.isRunning(); }, 5)) return Fail("the level");
    SingCurrentLevel();
    Run(_options.levelSeconds);
    // The level has to be still in play after levelSeconds. With the default of 12, a song that
    // ends or is lost sooner stops the tour here.
    if (!game.isRunning()) return Fail("the level " + std::to_string(_options.levelSeconds) + " s in");
    if (stop(Stop::Level)) return true;

    ui.inGame()->cancelButton()->Click();
    if (!RunUntil([&] { return !game.isRunning() && ui.cancelText()->gameObject().activeInHierarchy(); }, 5))
        return Fail("the cancel banner");
    Run(1.0);
    if (stop(Stop::Cancel)) return true;

    // Played again in silence: the Puffkin puffs up and meets the first obstacle; or sung with
    // one obstacle wrong.
    if (_options.failObstacle <= 0) Silence();
    // When an obstacle is to be sung wrong, the previous voice sounds on until SingCurrentLevel
    // replaces it after the restart.
    ui.inGame()->replayButton()->Click();
    if (!RunUntil([&] { return game.isRunning(); }, 5)) return Fail("the level again");
    if (_options.failObstacle > 0) SingCurrentLevel(_options.failObstacle);
    // Subscribed once the second play is running, so the cancelled level cannot set these flags.
    // If that play were won instead of lost, failed would stay false and the wait would run out.
    bool failed = false, won = false;
    // The handlers go with this frame of the tour.
    const Connection onFail = game.onFailGame.Subscribe([&failed] { failed = true; });
    const Connection onWin = game.onWinGame.Subscribe([&won] { won = true; });
    if (!RunUntil([&] { return failed; }, 120)) return Fail("a lost level");
    Run(1.6);
    if (stop(Stop::Fail)) return true;

    ui.inGame()->replayButton()->Click();
    if (!RunUntil([&] { return game.isRunning(); }, 5)) return Fail("the level a third time");
    // The level has restarted, so the plan is made anew with the current microphone time as its
    // zero.
    SingCurrentLevel();
    if (!RunUntil([&] { return won; }, 600)) return Fail("a won level");
    Run(1.6);  // the stars have popped
    if (stop(Stop::Success)) return true;

    ui.inGame()->quitButton()->Click();
    if (!RunUntil(
            [&] {
                return ui.levelTable()->isAtRest() &&
                       !_engine.Tweens().IsTweening(_scene.gameplay.puffkin->gameObject());
            },
            10))
        return Fail("the menu after the level");
    Run(1.0);
    // The result does not matter here: the script is over and the tour succeeded whatever last
    // was.
    stop(Stop::MenuAfterLevel);
    return true;
}

}  // namespace puffkin::tour
