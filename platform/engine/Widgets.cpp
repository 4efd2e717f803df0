/*
 * Finds a button's world hit rectangle, tests points against it and any clip area, and fires its
 * click event.
 */
#include "platform/engine/Widgets.h"

#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

Rect Button::HitRect() const {
    if (auto* l = gameObject().GetComponent<LayoutRect>()) return l->rect();
    if (auto* r = gameObject().GetComponent<Renderer>()) return r->bounds();
    Vec3 p = transform().position();
    Vec2 s = transform().lossyScale();
    // fabs keeps a mirrored button's size positive: width 2 at scale -1.5 gives 3.
    return Rect::FromCenterSize({p.x, p.y}, {hitSize.x * std::fabs(s.x), hitSize.y * std::fabs(s.y)});
}

bool Button::HitTest(Vec2 world) const {
    if (!HitRect().Contains(world)) return false;
    Rect clip;
    // ClipRectOf returning false means no clipping applies.
    return !ClipRectOf(gameObject(), clip) || clip.Contains(world);
}

void Button::Click() {
    if (interactable) onClick();
}

}  // namespace puffkin
