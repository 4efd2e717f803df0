/*
 * Makes one decoration live on its own after it is spawned: Start fixes its size and then its
 * height, and Update moves it until it destroys itself. Size, standing height and the exit test
 * all rest on bounds(), so they follow the picture as it is currently scaled.
 */
#include "gameplay/EnvironmentObject.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

void EnvironmentObject::Inject(Container& c) { c.Require(_gameController, *this); }

void EnvironmentObject::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

Rect EnvironmentObject::bounds() const {
    if (_spriteRenderer) return _spriteRenderer->bounds();
    const Vec2 p = transform().position().xy();
    return Rect{p.x, p.y, p.x, p.y};
}

void EnvironmentObject::Start() {
    Transform& t = transform();
    if (!_doNotScale) {
        const float h = bounds().height();
        if (h > 0) {
            const float r =
                engine().Random().Range(_relativeHeight - _relativeHeightRange, _relativeHeight + _relativeHeightRange);
            // The factor turns the present height into the wanted one: a picture 2 high on a
            // screen 10 high with r = 0.5 gets k = 2.5 and ends up 5 high.
            const float k = r * ScreenService::ScreenSizeWorld().y / h;
            const Vec3 s = t.localScale();
            t.SetLocalScale(Vec3{s.x * k, s.y * k, s.z});
        }
    }
    // Stand on the line: the spawn point becomes the bottom of the picture.
    Vec3 p = t.position();
    // Bounds are read again here because the scaling above changed them; half the old height would
    // leave the picture off the line.
    p.y += bounds().height() * 0.5f;
    t.SetPosition(p);
}

void EnvironmentObject::Update() {
    if (gameObject().isDestroyed()) return;
    const float v = _gameController->speed() * _speedCoeficient;
    if (Approximately(v, 0.0f)) return;
    Transform& t = transform();
    Vec3 p = t.position();
    p.x -= v * engine().DeltaTime();
    p.z = 0;
    t.SetPosition(p);
    if (bounds().xMax <= ScreenService::BottomLeft().x) engine().Destroy(gameObject());
}

}  // namespace puffkin
