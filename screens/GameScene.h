#pragma once
// The whole game scene, built in one place: the gameplay half (camera, game controller with the
// pack and the tutorial, Puffkin, item templates, piano, microphone pitch detector, progress), the
// scenery, every screen widget, the level table with its row template, the menu flow with its
// sounds, and the composition root, which binds the seven services before anything starts.
// Nothing starts before the next frame.
#include <string>
#include <vector>

#include "gameplay/GameplayScene.h"
#include "gameplay/Scenery.h"
#include "screens/ScreenWidgets.h"

namespace puffkin {

class Analytics;
class Engine;
class GameInstaller;
class GameObject;
class KeyboardControls;
class IPreferenceStore;
class ITextStore;
class SongImport;
class MenuController;
class ScrollList;
class UILevelCellView;
class UILevelsTable;
class UILevelPause;
class UIMessageShade;

struct GameSceneOptions {
    // Exit button instead of the top menu.
    bool isWindows = false;
    // Opened by the top menu's button.
    std::string privacyPolicyUrl;  // empty: the widget's default address
    // Where level results go; null: nowhere (the game passes the player's log).
    Analytics* analytics = nullptr;
    bool scenery = true;
    // Enter, Space, Escape and the arrow keys work the screens.
    bool keyboard = true;
    // Where imported songs are kept; null: no import (picture and scripted runs).
    ITextStore* userSongs = nullptr;
    // The pack's songs before this index are the built-in ones, the rest were imported.
    std::size_t builtInSongs = 0;
    // The system's languages, most wanted first (LanguageFromEnvironment, navigator.languages);
    // a language chosen on the menu wins over them. None: English.
    std::vector<std::string> systemLanguages;
};

struct LevelTable {
    UILevelsTable* table = nullptr;
    ScrollList* list = nullptr;
    UILevelCellView* cellTemplate = nullptr;
};

// The level table on the right half of the screen, with its row template.
LevelTable BuildLevelTable(Engine& engine, GameObject* parent);
// The row template: number, name, the row stars of the three difficulties and a button per
// difficulty with its own stars.
UILevelCellView& BuildLevelCellTemplate(Engine& engine);

struct GameScene {
    GameplayScene gameplay;
    Scenery scenery;
    ScreenWidgets widgets;
    LevelTable levelTable;
    MenuController* menu = nullptr;
    KeyboardControls* keyboard = nullptr;
    UILevelPause* pause = nullptr;  // a level waits while the window is away
    GameInstaller* installer = nullptr;
    SongImport* songImport = nullptr;       // when options.userSongs is set
    UIMessageShade* importShade = nullptr;  // under its message
};

// Binds the services and wires every component; throws WiringError when one needs a service
// the scene does not have.
GameScene BuildGameScene(Engine& engine, const GameplayContent& content, IPreferenceStore& store,
                         const GameSceneOptions& options = {});

// The states of the menu flow, as the player sees them.
enum class FlowState {
    Start,
    Intro,
    Title,
    CalibrationQuestion,
    FirstCalibration,
    TutorialQuestion,
    Menu,
    MenuCalibration,
    Playing,
    LevelOver,
};
const char* FlowStateName(FlowState state);

// Watches the screen and tells which state of the menu flow it shows: the flow keeps no state
// variable of its own, so this reads the widgets (question text, calibration screen, banners,
// level table at rest, running game) once per call and remembers the states reached, in order.
// A state lasts until the screen shows the next one, so the moves between states count for the
// state being left.
class FlowProbe {
public:
    explicit FlowProbe(const GameScene& scene) : _scene(scene) {}
    // Reads the screen; returns the current state.
    FlowState Sample();
    FlowState state() const { return _state; }
    const std::vector<FlowState>& history() const { return _history; }
    std::vector<std::string> historyNames() const;
    bool menuReached() const { return _menuReached; }

private:
    const GameScene& _scene;
    FlowState _state = FlowState::Start;
    std::vector<FlowState> _history;
    bool _menuReached = false;
};

}  // namespace puffkin
