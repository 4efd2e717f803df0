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
    float _relativeYMovement = 0.1f;
    float _yMovementDuration = 2.0f;
    // Art of each step of the collection effect (an empty name shows no picture).
    std::vector<std::string> _sprites;
    std::vector<ParticleEmitter*> _particles;

    static constexpr int kEffectSteps = 3;

    void Init(int level) override;
    void Pick();
    void RemoveFromGame();

    int level() const { return _run.level; }
    bool isPicked() const { return _run.isPicked; }
    // The lane centre the bob tops out at.
    float laneCenter() const { return _run.laneCenter; }

    void RemapReferences(const CloneMap& map) override;

private:
    void EffectStep(int k);

    struct Run {
        int level = 0;
        bool isPicked = false;
        float laneCenter = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
