/*
 * Switches the hint's particles on and off and fades its picture from whatever opacity it has when
 * Hide is called.
 */
#include "gameplay/SoundHint.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ParticleEmitter.h"
#include "platform/Renderer.h"

namespace puffkin {

void SoundHint::RemapReferences(const CloneMap& map) {
    MovableSprite::RemapReferences(map);
    map.Remap(_particles);
}

void SoundHint::Init(int level) {
    MovableSprite::Init(level);
    _particles->Stop();
}

void SoundHint::Activate() { _particles->Play(); }

void SoundHint::Hide() {
    _particles->Stop();
    // The fade needs a live object and its engine; a detached or destroyed hint just stops its
    // particles.
    if (!attached() || gameObject().isDestroyed()) return;
    engine().Tweens().Value(&gameObject(), alpha(), 0.0f, kFadeDuration, [this](float a) { SetAlpha(a); });
}

void SoundHint::SetAlpha(float a) { _spriteRenderer->SetAlpha(a); }

float SoundHint::alpha() const { return _spriteRenderer->alpha(); }

}  // namespace puffkin
