/*
 * Advances one phase and takes both the fin's turn and its brightness from the sine, keeping them
 * in step.
 */
#include "gameplay/PuffkinFin.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

void PuffkinFin::Inject(Container& c) { c.Require(_gameController, *this); }

void PuffkinFin::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

void PuffkinFin::Update() {
    // The added 1 keeps the phase moving at speed 0.
    _run.cumulativeTime += engine().DeltaTime() * (_gameController->speed() + 1.0f);
    const float s = std::sin(_run.cumulativeTime);
    transform().SetLocalEulerAngles(Vec3{0, kMaxAngle * s, 0});
    if (_spriteRenderer) {
        // Only the negative half darkens: s = -1 gives 0.5, while s above 0 is capped at 1.
        const float c = std::clamp(0.5f * s + 1.0f, 0.0f, 1.0f);
        _spriteRenderer->color.r = c;
        _spriteRenderer->color.g = c;
        _spriteRenderer->color.b = c;
    }
}

}  // namespace puffkin
