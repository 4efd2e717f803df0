/*
 * Keeps a dimming shade in step with a set of message lines. Whoever has a message just activates
 * its lines; the next Update finds them, turns the shade on and scales the lines by one common
 * factor to the screen's width. Close turns lines and shade off together, without waiting for an
 * Update.
 */
#include "screens/UIMessageShade.h"

#include <algorithm>

#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "screens/ScreenWidgets.h"

namespace puffkin {

bool UIMessageShade::isShown() const { return _shade && _shade->activeSelf(); }

void UIMessageShade::Close() {
    for (GameObject* l : _lines)
        if (l) l->SetActive(false);
    if (_shade) _shade->SetActive(false);
}

void UIMessageShade::Update() {
    // Subscribed here because the builder sets the button after adding the component.
    if (_closeButton && !_run.close.connected()) _run.close = _closeButton->onClick.Subscribe([this] { Close(); });
    bool any = false;
    float widest = 0;
    for (GameObject* l : _lines) {
        if (!l || !l->activeSelf()) continue;
        any = true;
        if (auto* label = l->GetComponent<TextLabel>()) {
            // Dividing by the current scale gives the width at scale 1. Otherwise a line shrunk in
            // one frame would seem to fit in the next and spring back.
            const float k = std::max(1e-3f, l->transform().localScale().x);
            widest = std::max(widest, label->bounds().width() / k);
        }
    }
    if (_shade && _shade->activeSelf() != any) _shade->SetActive(any);
    if (!any) return;
    // On a screen 10 wide, a widest line of 12 gives 9.4 / 12, about 0.78; short lines stay at 1.
    const float fit = std::min(1.0f, 0.94f * ScreenService::ScreenSizeWorld().x / std::max(1e-3f, widest));
    for (GameObject* l : _lines)
        if (l && l->transform().localScale().x != fit) l->transform().SetLocalScale(Vec3{fit, fit, 1});
}

void UIMessageShade::RemapReferences(const CloneMap& map) {
    for (GameObject*& l : _lines) map.Remap(l);
    map.Remap(_shade);
    map.Remap(_closeButton);
}

UIMessageShade& BuildMessageShade(Engine& engine, GameObject* parent, int sortingOrder) {
    GameObject& root = engine.CreateObject("MessageShade", parent);
    auto& shade = root.AddComponent<UIMessageShade>();
    GameObject& dim = engine.CreateObject("Shade", &root);
    Image& image = AddShade(dim, 0.55f, sortingOrder - 1);
    auto& button = dim.AddComponent<Button>();
    button.hitSize = image.size;
    dim.SetActive(false);
    shade._shade = &dim;
    shade._closeButton = &button;
    return shade;
}

}  // namespace puffkin
