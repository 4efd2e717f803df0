/*
 * Switches a hint's sparkles on and off and fades its picture out with a tween.
 */
#include "gameplay/SoundHint.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/ui/ParticleEmitter.h"

namespace puffkin {

void SoundHint::RemapReferences(const CloneMap& map) {
    MovableSprite::RemapReferences(map);
    // Points a copy at its own emitter instead of the template's.
    map.Remap(_particles);
}

void SoundHint::Init(int level) {
    MovableSprite::Init(level);
    _particles->Stop();
}

void SoundHint::Activate() { _particles->Play(); }

void SoundHint::Hide() {
    _particles->Stop();
    // Without a live object there is nothing to fade.
    if (!attached() || gameObject().isDestroyed()) return;
    // Starting from the current opacity avoids a jump if the picture is already partly faded.
    engine().Tweens().Value(&gameObject(), alpha(), 0.0f, kFadeDuration, [this](float a) { SetAlpha(a); });
}

void SoundHint::SetAlpha(float a) { _spriteRenderer->SetAlpha(a); }

float SoundHint::alpha() const { return _spriteRenderer->alpha(); }

}  // namespace puffkin
