#pragma once
// A bonus: scrolls on its lane bobbing below the lane centre; the Puffkin's touch picks it, which
// plays a three-step effect and removes it half a second later.
#include <string>
#include <vector>

#include "gameplay/MovableSprite.h"

namespace puffkin {

class ParticleEmitter;

class Bonus : public ComponentOf<Bonus, MovableSprite> {
public:
    Bonus() = default;
    Bonus(const Bonus& o)
        : ComponentOf<Bonus, MovableSprite>(o), _relativeYMovement(o._relativeYMovement),
          _yMovementDuration(o._yMovementDuration), _sprites(o._sprites), _particles(o._particles) {}

    float _relativeYMovement = 0.1f;
    float _yMovementDuration = 2.0f;
    // Art of each step of the collection effect (an empty name shows no picture).
    std::vector<std::string> _sprites;
    std::vector<ParticleEmitter*> _particles;

    static constexpr int kEffectSteps = 3;

    void Init(int level, GameController& gameController) override;
    void Pick();
    void RemoveFromGame();

    int level() const { return _level; }
    bool isPicked() const { return _isPicked; }
    // The lane centre the bob tops out at.
    float laneCenter() const { return _laneCenter; }

    void RemapReferences(const CloneMap& map) override;

private:
    void EffectStep(int k);

    int _level = 0;
    bool _isPicked = false;
    float _laneCenter = 0;
};

}  // namespace puffkin
