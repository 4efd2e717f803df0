#pragma once
// The gameplay part of the scene, built on an engine: the camera (10 world units high), the game
// controller with the pack, the tutorial and the content settings, the Puffkin, the item templates,
// the piano, the microphone pitch detector and the progress store. The services are bound in the
// engine's injection container before any object starts, so a composition root that builds more
// of the scene around it (menus, screens) only adds its own bindings.
#include <memory>

#include "gameplay/Templates.h"
#include "levels/ContentLoader.h"
#include "levels/LevelSO.h"
#include "levels/PackSO.h"

namespace puffkin {

class Engine;
class GameController;
class GameObject;
class IPreferenceStore;
class MicrophonePitchDetector;
class Piano;
class Puffkin;
class RunRecorder;
class SaveGame;

struct GameplayContent {
    std::shared_ptr<PackSO> pack;
    std::shared_ptr<LevelSO> tutorial;
    SceneSettings settings;

    // Takes the pack, the tutorial and the settings out of loaded content.
    static GameplayContent From(const LoadedContent& content);
    // The same with copies of every song and level, so that compiling them for one run touches
    // nothing another run shares.
    static GameplayContent Fresh(const LoadedContent& content);
};

struct GameplayScene {
    GameController* controller = nullptr;
    Puffkin* puffkin = nullptr;
    Piano* piano = nullptr;
    MicrophonePitchDetector* pitchDetector = nullptr;
    SaveGame* saveGame = nullptr;
    RunRecorder* recorder = nullptr;  // what was sung against which gap, for the charts
    ItemTemplates templates;
    GameObject* root = nullptr;  // parent of the service objects
};

// The services the game controller needs besides the avatar: the progress, the microphone's
// pitch detector and the piano.
struct GameServices {
    SaveGame* saveGame = nullptr;
    MicrophonePitchDetector* pitchDetector = nullptr;
    Piano* piano = nullptr;
};

// The visible world height of the gameplay camera.
constexpr float kGameplayWorldHeight = 10.0f;

// Builds the objects; `store` must outlive the scene. Nothing starts before the next frame.
GameplayScene BuildGameplayScene(Engine& engine, const GameplayContent& content, IPreferenceStore& store);

// Builds the game services under `parent` and binds them and the store in the engine's injection
// container: part of BuildGameplayScene, and what a scene holding a game controller without the rest
// of it needs. `store` must outlive them.
GameServices BuildGameServices(Engine& engine, IPreferenceStore& store, GameObject* parent = nullptr);

}  // namespace puffkin
