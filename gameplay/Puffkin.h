#pragma once
// The player's avatar: a fish at a fixed x that swims to the lane the voice asks for, inflates in
// silence and deflates at the first sound, bumps against the edges of the play area, reports every
// touch of an obstacle or a bonus, and spins away when it has been hit.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Tween.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class AudioSource;
class GameController;
class ParticleEmitter;
class Renderer;
class Sprite;
class Transform;

class Puffkin : public ComponentOf<Puffkin> {
public:
    enum class State : std::int32_t {
        Imploded = 0,   // deflated and at rest
        Exploding = 1,  // inflating
        Exploded = 2,   // inflated
        Imploding = 3,  // deflating
        Pierced = 4,    // hit and finished: the object is inactive
        Piercing = 5,   // hit, spinning away
    };
    enum class Particle : std::int32_t { BottomSparks = 0, UpperSparks = 1 };

    // Scene references.
    Sprite* _spriteRenderer = nullptr;
    ParticleEmitter* _bottomSparks = nullptr;
    ParticleEmitter* _upperSparks = nullptr;
    AudioSource* _audioSource = nullptr;
    // The body that touches obstacles: it keeps its deflated size when the fish puffs up, so a
    // late singer's shrinking fish is not caught by spikes its puffed outline would reach first.
    TriggerArea* _body = nullptr;
    // Settings.
    float _implodeDelay = 0.5f;
    float _implodeScale = 0.25f;
    float _implodeDuration = 0.1f;
    float _explodeRelativeHeight = 0.2f;
    float _explodeDuration = 0.2f;
    float _moveSpeed = 10.0f;
    float _initialRelativeShift = 0.15f;
    float _pierceDuration = 1.0f;
    float _pierceSpeed = 10.0f;
    float _bounceDuration = 0.5f;
    std::vector<Transform*> _unscalableComponents;
    std::vector<Renderer*> _disappearingComponents;

    // A copy has no listeners.
    FreshOnCopy<Event<>> onCollided;
    FreshOnCopy<Event<>> onPickedBonus;

    float explodeRelativeHeight() const { return _explodeRelativeHeight; }
    float initialRelativeShift() const { return _initialRelativeShift; }
    State state() const { return _run.state; }
    Vec2 initialPosition() const { return _run.initialPosition; }
    Vec2 playPosition() const { return _run.playPosition; }
    float pierceDuration() const { return _pierceDuration; }
    int bonusCounter() const { return _run.bonusCounter; }
    bool wasTouchedObstacleDuringGame() const { return _run.wasTouchedObstacleDuringGame; }
    float explodedHeight() const { return _run.explodedHeight; }
    float implodedHeight() const { return _run.implodedHeight; }
    float moveSpeed() const { return _moveSpeed; }
    int level() const { return _run.level; }
    float desiredPosition() const { return _run.desiredPosition; }
    bool isSetUp() const { return _run.setUp; }
    bool isBouncing() const;
    // Its height now, between the deflated and the puffed one.
    float currentHeight() const;
    // Puffed up past the gap's height: such a fish crashes once its middle reaches an obstacle.
    bool tooBigForTheGap() const;

    void TryExplode();
    void Explode();
    void Implode();
    void ChangeLevel(int level, int levelsCount);
    void ChangeLevel(int level, int levelsCount, int subLevel, std::uint32_t subLevelCountDown,
                     std::uint32_t subLevelCountUp);
    void ActivateParticle(Particle particle, bool active);
    void Pierce();
    void HardRestart();
    void SoftRestart();
    void ClearGameValues();
    void UpdateUnscalable(Vec3 scale);
    void UpdateDisappeares(float alpha);

    // Component
    void Inject(Container& c) override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(TriggerArea& other) override;
    void RemapReferences(const CloneMap& map) override;

private:
    void SetUp();
    void LivingStep(float dt);
    void PiercingStep(float dt);
    void Bump(float targetY);

    GameController* _gameController = nullptr;  // service

    struct Run {
        Vec3 explodeScaleVector{1, 1, 1};
        Vec3 implodeScaleVector{1, 1, 1};
        float implodeElapsedTime = 0;
        State state = State::Imploded;
        int level = -1;
        float desiredPosition = 0;
        Vec2 initialPosition{0, 0};
        Vec2 playPosition{0, 0};
        TweenId bounceTweenIdForth = 0;  // 0: no bump yet
        float bounceLength = 0;
        int bonusCounter = 0;
        bool wasTouchedObstacleDuringGame = false;
        float explodedHeight = 0;
        float implodedHeight = 0;
        float pierceElapsedTime = 0;
        float firstHalfPierceAngle = 0;
        float secondHalfPierceAngle = 0;
        std::array<ParticleEmitter*, 2> particleSystems{nullptr, nullptr};
        TweenId scaleTween = 0;  // the inflate, deflate or pierce running on the scale
        TweenId alphaTween = 0;  // its companion on the disappearing parts
        float alpha = 0;         // last opacity of the disappearing parts
        float bodyRadius = 0;    // the body's radius at the deflated scale
        bool setUp = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
