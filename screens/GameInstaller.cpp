/*
 * Binds the scene's service pointers into the container one at a time, refusing a null one. The
 * check, the binding and the remapping each list the same seven fields, so a new service needs a
 * line in all three.
 */
#include "screens/GameInstaller.h"

#include "gameplay/GameController.h"
#include "gameplay/Piano.h"
#include "gameplay/Puffkin.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Container.h"
#include "screens/MenuController.h"
#include "screens/UIController.h"

namespace puffkin {

namespace {

// T follows the field's declared pointer type, and typeid(T) needs that class's full definition,
// not just the header's forward declaration.
template <typename T> void BindOne(Container& c, T* instance, const GameInstaller& installer) {
    if (!instance) throw WiringError(Container::MissingMessage(installer, typeid(T)));
    c.Bind<T>(*instance);
}

}  // namespace

bool GameInstaller::complete() const {
    return _gameController && _puffkin && _menuController && _uiController && _pitchDetector && _saveGame && _piano;
}

// Nothing is rolled back on a throw: with _uiController null, the three services before it are
// already bound.
void GameInstaller::InstallBindings(Container& container) const {
    BindOne(container, _gameController, *this);
    BindOne(container, _puffkin, *this);
    BindOne(container, _menuController, *this);
    BindOne(container, _uiController, *this);
    BindOne(container, _pitchDetector, *this);
    BindOne(container, _saveGame, *this);
    BindOne(container, _piano, *this);
}

void GameInstaller::RemapReferences(const CloneMap& map) {
    map.Remap(_gameController);
    map.Remap(_puffkin);
    map.Remap(_menuController);
    map.Remap(_uiController);
    map.Remap(_pitchDetector);
    map.Remap(_saveGame);
    map.Remap(_piano);
}

}  // namespace puffkin
