/*
 * Puts together the objects of a playable scene and returns pointers to them. Loaded content is
 * first turned into a GameplayContent, either sharing its levels' tutorial or copying everything,
 * and BuildGameplayScene then hands it to the controller. The services are created and bound
 * first, then the avatar, the controller and the recorder, and the engine's injection container
 * ends up holding them all.
 */
#include "gameplay/GameplayScene.h"

#include "gameplay/GameController.h"
#include "gameplay/Piano.h"
#include "gameplay/Puffkin.h"
#include "gameplay/RunRecorder.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/storage/PreferenceStore.h"

namespace puffkin {

GameplayContent GameplayContent::From(const LoadedContent& content) {
    GameplayContent c;
    c.pack = std::make_shared<PackSO>(content.pack);
    c.tutorial = content.tutorial;
    c.settings = content.settings;
    return c;
}

// Gives the scene levels of its own, so changes made to them during play do not reach the loaded
// content.
GameplayContent GameplayContent::Fresh(const LoadedContent& content) {
    GameplayContent c = From(content);
    auto pack = std::make_shared<PackSO>();
    for (auto& s : content.pack.levelContainers()) {
        // Copying the container still leaves it pointing at the original levels, so each level
        // present is cloned below; absent ones stay null.
        auto copy = std::make_shared<LevelContainerSO>(*s);
        if (s->_kidsLevel) copy->_kidsLevel = std::make_shared<LevelSO>(*s->_kidsLevel);
        if (s->_normalLevel) copy->_normalLevel = std::make_shared<LevelSO>(*s->_normalLevel);
        if (s->_maestroLevel) copy->_maestroLevel = std::make_shared<LevelSO>(*s->_maestroLevel);
        pack->_levels.push_back(copy);
    }
    c.pack = pack;
    if (content.tutorial) c.tutorial = std::make_shared<LevelSO>(*content.tutorial);
    return c;
}

// Usable without the rest of the scene: it needs only an engine, a store and a parent object.
// SaveGame receives the store's address, not a copy.
GameServices BuildGameServices(Engine& engine, IPreferenceStore& store, GameObject* parent) {
    GameServices s;
    GameObject& saveObject = engine.CreateObject("SaveGame", parent);
    s.saveGame = &saveObject.AddComponent<SaveGame>(&store);
    GameObject& detectorObject = engine.CreateObject("MicrophonePitchDetector", parent);
    s.pitchDetector = &detectorObject.AddComponent<MicrophonePitchDetector>();
    s.piano = &BuildPiano(engine, parent);
    Container& c = engine.Injection();
    c.Bind<MicrophonePitchDetector>(*s.pitchDetector);
    c.Bind<SaveGame>(*s.saveGame);
    c.Bind<Piano>(*s.piano);
    c.Bind<IPreferenceStore>(store);
    return s;
}

GameplayScene BuildGameplayScene(Engine& engine, const GameplayContent& content, IPreferenceStore& store) {
    GameplayScene scene;
    // Half the visible height: the avatar's absolute speeds are tuned for a 10-unit-high view.
    engine.MainCamera().orthographicSize = kGameplayWorldHeight * 0.5f;

    scene.root = &engine.CreateObject("Gameplay");
    scene.templates = BuildItemTemplates(engine);

    const GameServices services = BuildGameServices(engine, store, scene.root);
    scene.saveGame = services.saveGame;
    scene.pitchDetector = services.pitchDetector;
    scene.piano = services.piano;
    scene.puffkin = &BuildPuffkin(engine);

    GameObject& controllerObject = engine.CreateObject("GameController", scene.root);
    GameController& controller = controllerObject.AddComponent<GameController>();
    // The content and templates are set before the controller is bound below, so whoever obtains
    // it from the container finds them filled in.
    controller._tutorial = content.tutorial;
    controller._pack = content.pack;
    controller._obstacleTemplate = scene.templates.obstacle;
    controller._wideObstacleTemplate = scene.templates.wideObstacle;
    controller._powerUpTemplate = scene.templates.bonus;
    controller._soundHintTemplate = scene.templates.soundHint;
    controller._relativeHoleSize = content.settings.relativeHoleSize;
    controller._relativeVerticalPadding = content.settings.relativeVerticalPadding;
    scene.controller = &controller;

    GameObject& recorderObject = engine.CreateObject("RunRecorder", scene.root);
    scene.recorder = &recorderObject.AddComponent<RunRecorder>();

    // The services were already bound by BuildGameServices, so only the objects created here are
    // added.
    Container& c = engine.Injection();
    c.Bind<GameController>(controller);
    c.Bind<Puffkin>(*scene.puffkin);
    c.Bind<RunRecorder>(*scene.recorder);
    return scene;
}

}  // namespace puffkin
