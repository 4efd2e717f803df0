/*
 * Places one picture in a row of slots and shows by its opacity whether it was collected; Setup
 * makes it uncollected again, Collect fills it in.
 */
#include "screens/UIBonus.h"

#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"

namespace puffkin {

void UIBonus::Setup(int slotPosition) {
    SetAlpha(kUncollectedAlpha);
    _run.isCollected = false;
    if (!_rectTransform) return;
    const Vec2 size = _rectTransform->offsetMax - _rectTransform->offsetMin;
    const float w = size.x;
    // Anchored at the row's left middle, so the slots stand side by side from there.
    _rectTransform->anchorMin = _rectTransform->anchorMax = Vec2{0, 0.5f};
    // At w = 80, slot 0 is centred on 40 and slot 2 on 200. The size is kept, so Setup can run
    // again.
    const Vec2 centre{w * 0.5f + w * float(slotPosition), 0};
    _rectTransform->offsetMin = centre - size / 2;
    _rectTransform->offsetMax = centre + size / 2;
    _rectTransform->Apply();
}

void UIBonus::Collect() {
    SetAlpha(1.0f);
    _run.isCollected = true;
}

void UIBonus::SetAlpha(float alpha) {
    if (_image) _image->SetAlpha(alpha);
}

float UIBonus::alpha() const { return _image ? _image->alpha() : 0.0f; }

void UIBonus::RemapReferences(const CloneMap& map) {
    map.Remap(_image);
    map.Remap(_rectTransform);
}

}  // namespace puffkin
