#include "screens/GameInstaller.h"

#include <string>

#include "gameplay/GameController.h"
#include "gameplay/Piano.h"
#include "gameplay/Puffkin.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/Container.h"
#include "platform/Log.h"
#include "screens/MenuController.h"
#include "screens/UIController.h"

namespace puffkin {

namespace {

template <typename T>
bool BindOne(Container& c, T* instance, const char* name) {
    if (!instance) {
        Debug::LogWarning(std::string("GameInstaller: no ") + name + " in the scene");
        return false;
    }
    c.Bind<T>(*instance);
    return true;
}

}  // namespace

bool GameInstaller::complete() const {
    return _gameController && _puffkin && _menuController && _uiController && _pitchDetector && _saveGame && _piano;
}

bool GameInstaller::InstallBindings(Container& container) const {
    bool ok = BindOne(container, _gameController, "GameController");
    ok = BindOne(container, _puffkin, "Puffkin") && ok;
    ok = BindOne(container, _menuController, "MenuController") && ok;
    ok = BindOne(container, _uiController, "UIController") && ok;
    ok = BindOne(container, _pitchDetector, "MicrophonePitchDetector") && ok;
    ok = BindOne(container, _saveGame, "SaveGame") && ok;
    ok = BindOne(container, _piano, "Piano") && ok;
    return ok;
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
