/*
 * Keeps a background layer running as a chain of tiles, each moving itself and making its own
 * successor. Update moves first and then measures, so both the copy and the removal are decided on
 * this frame's position.
 */
#include "gameplay/PlaneMover.h"

#include "gameplay/GameController.h"
#include "gameplay/PlaneFitter.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

void PlaneMover::Inject(Container& c) { c.Require(_gameController, *this); }

void PlaneMover::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

void PlaneMover::Update() {
    if (gameObject().isDestroyed()) return;
    const float v = _gameController->speed() * _speedCoeficient;
    // A layer standing still has no new edge to cover, so the checks below can wait.
    if (Approximately(v, 0.0f)) return;

    Transform& t = transform();
    Vec3 p = t.position();
    p.x -= v * engine().DeltaTime();
    p.z = 0;
    t.SetPosition(p);
    if (!_spriteRenderer) return;

    const Rect bounds = _spriteRenderer->bounds();
    if (!_run.ancestorCreated && bounds.xMax <= ScreenService::TopRight().x) {
        GameObject& copy = engine().Instantiate(gameObject(), gameObject().parent());
        // The copy keeps the fitted scale; fitting it again would move it back to the left edge.
        if (auto* fitter = copy.GetComponent<PlaneFitter>()) fitter->SetEnabled(false);
        // One tile width from the position just set: a tile at 0 that is 20 wide puts its copy at
        // 20, edge to edge.
        copy.transform().SetPosition(Vec3{p.x + bounds.width(), p.y, 0});
        _run.ancestorCreated = true;
    }
    if (bounds.xMax <= ScreenService::BottomLeft().x) engine().Destroy(gameObject());
}

}  // namespace puffkin
