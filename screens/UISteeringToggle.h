#pragma once
// The top menu's steering toggle: quick (the fast readings steer) or steady (the settled events).
#include "platform/engine/Component.h"
#include "platform/system/Event.h"

namespace puffkin {

class Button;
class Engine;
class GameController;
class GameObject;
class SaveGame;
class TextLabel;

// Switches the steering between quick and steady; the choice is kept in the progress store and
// taken by the next level.
class UISteeringToggle : public ComponentOf<UISteeringToggle> {
public:
    static constexpr const char* kQuick = "Steering: quick";
    static constexpr const char* kSteady = "Steering: steady";
    Button* _button = nullptr;
    TextLabel* _caption = nullptr;

    void Toggle();
    void Inject(Container& c) override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Refresh();
    GameController* _game = nullptr;
    SaveGame* _save = nullptr;
    Connection _click;
};

// Under `beside` when `below`, else to its right.
UISteeringToggle& BuildSteeringToggle(Engine& engine, GameObject* menu, Button* beside, bool below);

}  // namespace puffkin
