#pragma once
// The composition root: hands the scene's seven service objects to the injection container, each
// as the one shared instance of its type, so that every object declaring a service reference gets
// it before any object's first start-up step.
#include "platform/engine/Component.h"

namespace puffkin {

class Container;
class GameController;
class MenuController;
class MicrophonePitchDetector;
class Piano;
class Puffkin;
class SaveGame;
class UIController;

class GameInstaller : public ComponentOf<GameInstaller> {
public:
    // Scene references.
    GameController* _gameController = nullptr;
    Puffkin* _puffkin = nullptr;
    MenuController* _menuController = nullptr;
    UIController* _uiController = nullptr;
    MicrophonePitchDetector* _pitchDetector = nullptr;
    SaveGame* _saveGame = nullptr;
    Piano* _piano = nullptr;

    // Binds GameController, Puffkin, MenuController, UIController, MicrophonePitchDetector, SaveGame
    // and Piano, in this order; throws WiringError naming the first reference that is missing.
    void InstallBindings(Container& container) const;
    // Every reference is set.
    bool complete() const;

    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
