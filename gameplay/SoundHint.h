#pragma once
// A hint marker: scrolls on the lane of a hint note, sparkles while the piano plays it, then fades.
#include "gameplay/MovableSprite.h"

namespace puffkin {

class ParticleEmitter;

class SoundHint : public ComponentOf<SoundHint, MovableSprite> {
public:
    ParticleEmitter* _particles = nullptr;  // the template always has its sparkles

    static constexpr double kFadeDuration = 1.0;

    void Init(int level) override;
    void Activate();
    void Hide();
    // Opacity of the picture, keeping its colour.
    void SetAlpha(float a);
    float alpha() const;

    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
