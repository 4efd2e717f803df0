/*
 * Runs a menu button that flips a saved steering choice and names the current one in its caption.
 * The save is the only source of that choice: Toggle reads it, passes the opposite to the game,
 * and Refresh reads it again for the caption. BuildSteeringToggle creates the button and wires its
 * parts.
 */
#include "screens/UISteeringToggle.h"

#include "gameplay/GameController.h"
#include "levels/SaveGame.h"
#include "platform/engine/CloneMap.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIBesideButton.h"

namespace puffkin {

void UISteeringToggle::Inject(Container& c) {
    c.Require(_game, *this);
    c.Require(_save, *this);
}

void UISteeringToggle::Start() {
    // Subscribes once even if Start runs again; a second handler would flip the choice straight
    // back.
    if (_button && !_click.connected()) _click = _button->onClick.Subscribe([this] { Toggle(); });
    Refresh();
}

void UISteeringToggle::OnDestroy() { _click.Disconnect(); }

void UISteeringToggle::Toggle() {
    _game->SetSteering(_save->IsQuickSteering() ? GameController::Steering::Steady : GameController::Steering::Quick);
    // The caption comes from the save, so SetSteering must have stored the choice by now.
    Refresh();
}

// The saved choice, which the next level takes.
void UISteeringToggle::Refresh() {
    if (_caption) _caption->SetCatalogueText(_save->IsQuickSteering() ? kQuick : kSteady);
}

void UISteeringToggle::RemapReferences(const CloneMap& map) {
    map.Remap(_button);
    map.Remap(_caption);
}

UISteeringToggle& BuildSteeringToggle(Engine& engine, GameObject* menu, Button* beside, bool below) {
    // Takes the neighbour's size so that the two match, or 3.2 by 0.7 without one.
    const Vec2 size = beside ? beside->hitSize : Vec2{3.2f, 0.7f};
    Button& button = BuildButton(engine, menu, "SteeringToggle", "art/ui/small-button.svg", {size.x + 0.2f, 0}, size,
                                 UISteeringToggle::kSteady, ScreenLayer::kMenu);
    UISteeringToggle& toggle = button.gameObject().AddComponent<UISteeringToggle>();
    // Under it on a wide screen, where a longer row would reach the song table.
    auto& place = button.gameObject().AddComponent<UIBesideButton>();
    place._beside = beside;
    place._below = below;
    place._size = size;
    toggle._button = &button;
    // The caption is found by name; if there is none, the pointer stays null and Refresh skips it.
    if (GameObject* c = button.gameObject().FindChild("Caption")) toggle._caption = c->GetComponent<TextLabel>();
    return toggle;
}

}  // namespace puffkin
