#include "gameplay/PlaneFitter.h"

#include "gameplay/ScreenService.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Transform.h"

namespace puffkin {

void PlaneFitter::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

void PlaneFitter::Start() { Fit(); }

void PlaneFitter::Fit() {
    if (!_spriteRenderer) return;
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const Rect before = _spriteRenderer->bounds();
    const float w = before.width(), h = before.height();
    if (w <= 0 || h <= 0) return;  // nothing drawn: nothing to fit

    Transform& t = transform();
    const Vec3 scale = t.localScale();
    const float k = screen.y * _relativeHeight / h;
    float sx = _keepAspectRatio ? k * scale.x : scale.x;
    // The width the picture would have now; a picture narrower than the screen is widened to
    // exactly the screen width (giving up its aspect ratio rather than leaving a gap). The factor
    // is W over the fitted width: over the unfitted one it would stretch the picture k times more.
    const float width = _keepAspectRatio ? k * w : w;
    if (!_keepAspectRatio || width < screen.x) sx *= screen.x / width;
    t.SetLocalScale(Vec3{sx, k * scale.y, scale.z});

    const Rect after = _spriteRenderer->bounds();
    const float x = (after.width() - screen.x) * 0.5f;
    const float y = _snapToTop ? (screen.y - after.height()) * 0.5f : (after.height() - screen.y) * 0.5f;
    t.SetPosition(Vec3{x, y, 0});
}

}  // namespace puffkin
