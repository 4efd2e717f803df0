/*
 * Turns anchors and offsets into world rectangles and intersects clip areas. A LayoutRect's size
 * is worked out on demand through its LayoutRect ancestors up to the camera's visible rectangle,
 * and nothing is cached. Apply writes only the object's position; the size stays a computed value.
 */
#include "platform/engine/Layout.h"

#include <algorithm>

#include "platform/engine/Camera.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace puffkin {

void LayoutRect::SetAnchored(Vec2 anchor, Vec2 sz, Vec2 offset) {
    anchorMin = anchorMax = anchor;
    // Size 4 by 2 with offset (1, 0) gives offsetMin (-1, -1) and offsetMax (3, 1).
    offsetMin = offset - sz / 2;
    offsetMax = offset + sz / 2;
    // Before attachment only the fields are set, as there is no parent to measure against; Awake
    // applies them later.
    if (attached()) Apply();
}

void LayoutRect::SetStretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    offsetMin = {left, bottom};
    // Negated so that positive margins on the right and top also point inwards.
    offsetMax = {-right, -top};
    if (attached()) Apply();
}

Rect LayoutRect::ParentRect() const {
    for (GameObject* p = gameObject().parent(); p; p = p->parent())
        if (auto* l = p->GetComponent<LayoutRect>()) return l->rect();
    return gameObject().scene().MainCamera().VisibleRect();
}

Rect LayoutRect::LayoutRectWorld() const {
    Rect pr = ParentRect();
    // With a parent from -8 to 8, anchors 0 and 1 and margins of 1, x runs from -7 to 7.
    Vec2 mn{pr.xMin + anchorMin.x * pr.width() + offsetMin.x, pr.yMin + anchorMin.y * pr.height() + offsetMin.y};
    Vec2 mx{pr.xMin + anchorMax.x * pr.width() + offsetMax.x, pr.yMin + anchorMax.y * pr.height() + offsetMax.y};
    return Rect::FromMinMax(mn, mx);
}

Vec2 LayoutRect::size() const { return LayoutRectWorld().size(); }

Rect LayoutRect::rect() const {
    Vec3 p = transform().position();
    return Rect::FromCenterSize({p.x, p.y}, size());
}

void LayoutRect::Apply() {
    Vec2 c = LayoutRectWorld().center();
    transform().SetPosition(Vec3{c.x, c.y, transform().position().z});
}

Rect ClipArea::ClipRect() const {
    if (auto* l = gameObject().GetComponent<LayoutRect>()) return l->rect();
    Vec3 p = transform().position();
    return Rect::FromCenterSize({p.x, p.y}, size);
}

// When no area applies, out is left untouched, so the result must be checked before reading it.
bool ClipRectOf(const GameObject& o, Rect& out) {
    bool any = false;
    for (const GameObject* g = &o; g; g = g->parent()) {
        for (const auto& c : g->components()) {
            auto* area = dynamic_cast<const ClipArea*>(c.get());
            if (!area || !area->clipsContent || !area->isActiveAndEnabled()) continue;
            const Rect r = area->ClipRect();
            if (!any) {
                out = r;
                any = true;
            } else {
                // Keeps the overlap: x ranges 0..4 and 3..9 leave 3..4.
                out = {std::max(out.xMin, r.xMin), std::max(out.yMin, r.yMin), std::min(out.xMax, r.xMax),
                       std::min(out.yMax, r.yMax)};
            }
        }
    }
    return any;
}

}  // namespace puffkin
