#include "gameplay/Bonus.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/ui/ParticleEmitter.h"

namespace puffkin {

void Bonus::RemapReferences(const CloneMap& map) {
    MovableSprite::RemapReferences(map);
    for (auto*& p : _particles) map.Remap(p);
}

void Bonus::Init(int level) {
    MovableSprite::Init(level);
    _run.level = level;
    const float amplitude = _relativeYMovement * _scroll.screenHeight;
    Vec3 p = transform().position();
    _run.laneCenter = p.y;
    p.y -= amplitude;
    transform().SetPosition(p);
    // Bobs between the lane centre and one amplitude below it while the scroll goes on.
    engine().Tweens().MoveY(gameObject(), _run.laneCenter, _yMovementDuration).SetEase(Ease::InOutSine).SetPingPong(-1);
    _scroll.inited = true;
}

void Bonus::Pick() {
    if (_run.isPicked) return;
    _run.isPicked = true;
    EffectStep(0);
    // Owned by the bonus: a bonus gone off screen first takes its pending steps with it.
    engine().DelayedCall(
        0.1, [this] { EffectStep(1); }, &gameObject());
    engine().DelayedCall(
        0.2, [this] { EffectStep(2); }, &gameObject());
    engine().DelayedCall(
        0.5, [this] { RemoveFromGame(); }, &gameObject());
}

void Bonus::EffectStep(int k) {
    if (gameObject().isDestroyed()) return;
    const bool hasPicture = std::size_t(k) < _sprites.size() && !_sprites[std::size_t(k)].empty();
    if (hasPicture) _spriteRenderer->image = _sprites[std::size_t(k)];
    _spriteRenderer->SetEnabled(hasPicture);
    if (std::size_t(k) < _particles.size() && _particles[std::size_t(k)]) _particles[std::size_t(k)]->Play();
}

void Bonus::RemoveFromGame() { Leave(); }

}  // namespace puffkin
