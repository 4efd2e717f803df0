#pragma once
// Keeps a top-menu button beside another one (to its right, or under it) at that one's scale,
// wherever the other goes when the layout changes. The toggles of the top menu stand in a chain.
#include "platform/engine/Component.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;

class UIBesideButton : public ComponentOf<UIBesideButton> {
public:
    Button* _beside = nullptr;
    Vec2 _size{3.2f, 0.7f};  // this button's size at scale 1
    bool _below = false;     // under _beside, else to its right

    void Update() override;
    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
