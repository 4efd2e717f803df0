/*
 * Takes over the neighbour's scale every frame and places this object from the edges of its hit
 * rectangle.
 */
#include "screens/UIBesideButton.h"

#include <cmath>

#include "platform/engine/CloneMap.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Widgets.h"

namespace puffkin {

void UIBesideButton::Update() {
    if (!_beside) return;
    const Rect r = _beside->HitRect();
    const float scale = std::fabs(_beside->transform().lossyScale().y);
    transform().SetLocalScale(Vec3{scale, scale, 1});
    // The position is this button's centre: at scale 1 and the default size, 0.5 below yMin or 1.8
    // right of xMax.
    if (_below) transform().SetPosition(Vec3{r.center().x, r.yMin - 0.15f * scale - _size.y * scale / 2, 0});
    else transform().SetPosition(Vec3{r.xMax + 0.2f * scale + _size.x * scale / 2, r.center().y, 0});
}

void UIBesideButton::RemapReferences(const CloneMap& map) { map.Remap(_beside); }

}  // namespace puffkin
