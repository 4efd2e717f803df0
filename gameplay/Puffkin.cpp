/*
 * Runs the avatar as a small state machine: deflated, inflating, inflated, deflating, and after a
 * hit falling and gone. SetUp measures the body and derives the two scales that the tweens move
 * between. ChangeLevel mostly just sets a target height, which Update approaches frame by frame.
 * Hits are only reported through onCollided; the fall begins when Pierce is called, and
 * HardRestart is the way back from it.
 */
#include "gameplay/Puffkin.h"

#include <cmath>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelTiming.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "platform/system/Log.h"
#include "platform/ui/ParticleEmitter.h"

namespace puffkin {

namespace {
constexpr float kInflatedAlpha = 0.75f;
Vec3 Times(Vec3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }
}  // namespace

void Puffkin::RemapReferences(const CloneMap& map) {
    map.Remap(_spriteRenderer);
    map.Remap(_bottomSparks);
    map.Remap(_upperSparks);
    map.Remap(_audioSource);
    map.Remap(_body);
    for (auto*& t : _unscalableComponents) t = map(t);
    for (auto*& r : _disappearingComponents) map.Remap(r);
}

void Puffkin::Inject(Container& c) { c.Require(_gameController, *this); }

void Puffkin::Start() { SetUp(); }

// Derives both sizes from the screen. With a screen 10 high and a relative height of 0.3 the
// inflated body is 3 high; a body measured at 1.5 has its scale doubled for that. An implode scale
// of 0.5 then makes the deflated body 1.5 high.
void Puffkin::SetUp() {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    _run.explodedHeight = screen.y * _explodeRelativeHeight;
    const float bodyHeight = _spriteRenderer ? _spriteRenderer->bounds().height() : 0.0f;
    // Without a measurable body the current scale stands for the inflated one.
    const float k = bodyHeight > 0 ? _run.explodedHeight / bodyHeight : 1.0f;
    const Vec3 scale = transform().localScale();
    _run.explodeScaleVector = {scale.x * k, scale.y * k, scale.z * k};
    _run.implodedHeight = _run.explodedHeight * _implodeScale;
    _run.implodeScaleVector = Times(_run.explodeScaleVector, _implodeScale);
    // Read once only, because UpdateUnscalable rewrites the radius afterwards and a later SetUp
    // would take an adjusted value for the base.
    if (_body && _run.bodyRadius == 0) _run.bodyRadius = _body->radius;
    transform().SetLocalScale(_run.implodeScaleVector);
    UpdateUnscalable(_run.implodeScaleVector);
    UpdateDisappeares(0);

    // How far a bump may go past the play bounds. With a padding of 1.5 and a deflated height of
    // 1.5 it is 0.75, so the body's edge gets exactly 1.5 beyond the bound, using up the padding.
    _run.bounceLength = _gameController->verticalPadding() - _run.explodedHeight * _implodeScale * 0.5f;

    const float y0 = screen.y * _initialRelativeShift;
    transform().SetPosition(Vec3{0, y0, 0});
    _run.initialPosition = {0, y0};
    // A quarter of the screen left of the centre: -4.5 on a screen 18 wide. SetUp itself leaves
    // the avatar in the centre; HardRestart moves it here.
    _run.playPosition = {0 - 0.25f * screen.x, y0};
    _run.desiredPosition = y0;
    _run.state = State::Imploded;
    // The order matters, since ActivateParticle uses the particle's number as the index.
    _run.particleSystems = {_bottomSparks, _upperSparks};
    _run.setUp = true;
}

// The id stays set after the tween has ended, so the tween manager is asked as well. The attached
// check comes first because it guards the use of the engine.
bool Puffkin::isBouncing() const {
    return _run.bounceTweenIdForth != 0 && attached() && engine().Tweens().IsTweening(_run.bounceTweenIdForth);
}

void Puffkin::Update() {
    const float dt = engine().DeltaTime();
    switch (_run.state) {
    case State::Pierced: return;
    case State::Piercing: PiercingStep(dt); return;
    default: LivingStep(dt); return;
    }
}

// Follows the current scale, so it is right in the middle of a tween too: half the inflated scale
// gives half the inflated height. With no inflated scale there is nothing to divide by, and the
// deflated height stands in.
float Puffkin::currentHeight() const {
    if (_run.explodeScaleVector.x == 0) return _run.implodedHeight;
    return _run.explodedHeight * transform().localScale().x / _run.explodeScaleVector.x;
}

bool Puffkin::tooBigForTheGap() const { return currentHeight() > _gameController->holeSize(); }

// The touching circle does not grow with the body, so an avatar too big for the gap is found here
// by comparing heights while its centre is within an obstacle's width.
void Puffkin::LivingStep(float dt) {
    _run.implodeElapsedTime += dt;
    if (_gameController->isRunning() && tooBigForTheGap()) {
        const float x = transform().position().x;
        for (const Obstacle* o : _gameController->obstacles()) {
            const float left = o->transform().position().x;
            if (left <= x && x <= left + o->size().x) {
                onCollided();
                // Leaves at once: one report per frame is enough, and a listener may have changed
                // the obstacle list being walked.
                return;
            }
        }
    }
    // The bump tween owns the height while it runs. Once it is over, the steps below bring the
    // avatar back to its lane.
    if (isBouncing()) return;
    Vec3 p = transform().position();
    if (Approximately(p.y, _run.desiredPosition)) return;
    const float step = dt * _moveSpeed;
    const float distance = std::fabs(p.y - _run.desiredPosition);
    if (step >= distance) p.y = _run.desiredPosition;
    else p.y += p.y < _run.desiredPosition ? step : -step;
    transform().SetPosition(Vec3{p.x, p.y, 0});
}

// Turns first and then moves along the new heading, so the path curls. The turning direction
// reverses at half the duration.
void Puffkin::PiercingStep(float dt) {
    _run.pierceElapsedTime += dt;
    const float rate =
        _run.pierceElapsedTime >= _pierceDuration * 0.5f ? _run.secondHalfPierceAngle : _run.firstHalfPierceAngle;
    transform().SetLocalRotation(transform().localRotation() + dt * rate);
    const float angle = transform().rotation() * kDegToRad;
    Vec3 p = transform().position();
    p.x += std::cos(angle) * dt * _pierceSpeed;
    p.y += std::sin(angle) * dt * _pierceSpeed;
    transform().SetPosition(p);
}

// Inflating and deflating cancel each other's tweens: the later call decides the size and the state,
// so a deflate that comes while an inflate is still running cannot be undone by the inflate's end.
void Puffkin::Explode() {
    // A hit avatar only leaves its fall through a restart.
    if (_run.state == State::Piercing || _run.state == State::Pierced) return;
    TweenManager& tweens = engine().Tweens();
    tweens.Cancel(_run.scaleTween);
    tweens.Cancel(_run.alphaTween);
    _run.state = State::Exploding;
    // Starting from the present scale lets an inflate that interrupts a deflate go on without a
    // jump; the alpha tween does the same with the stored alpha.
    const Vec3 from = transform().localScale();
    _run.scaleTween = tweens
                          .Value(&gameObject(), from, _run.explodeScaleVector, _explodeDuration,
                                 [this](Vec3 s) {
                                     transform().SetLocalScale(s);
                                     UpdateUnscalable(s);
                                 })
                          .SetEase(Ease::InOutSine)
                          .OnComplete([this] { _run.state = State::Exploded; })
                          .id();
    _run.alphaTween = tweens
                          .Value(&gameObject(), _run.alpha, kInflatedAlpha, _explodeDuration,
                                 [this](float a) { UpdateDisappeares(a); })
                          .SetEase(Ease::InOutSine)
                          .id();
}

// The guarded way to inflate: it needs a fully deflated avatar and a pause of _implodeDelay since
// the last Implode call. Explode itself checks neither.
void Puffkin::TryExplode() {
    if (_run.state == State::Imploded && _run.implodeElapsedTime >= _implodeDelay) Explode();
}

void Puffkin::Implode() {
    // Restarted even when there is nothing to deflate, so repeated calls keep holding TryExplode
    // back.
    _run.implodeElapsedTime = 0;
    if (_run.state != State::Exploding && _run.state != State::Exploded) return;
    TweenManager& tweens = engine().Tweens();
    tweens.Cancel(_run.scaleTween);
    tweens.Cancel(_run.alphaTween);
    _run.state = State::Imploding;
    const Vec3 from = transform().localScale();
    _run.scaleTween = tweens
                          .Value(&gameObject(), from, _run.implodeScaleVector, _implodeDuration,
                                 [this](Vec3 s) {
                                     transform().SetLocalScale(s);
                                     UpdateUnscalable(s);
                                 })
                          .SetEase(Ease::InOutSine)
                          .OnComplete([this] { _run.state = State::Imploded; })
                          .id();
    _run.alphaTween =
        tweens.Value(&gameObject(), _run.alpha, 0.0f, _implodeDuration, [this](float a) { UpdateDisappeares(a); })
            .SetEase(Ease::InOutSine)
            .id();
}

// Undoes the avatar's scale for parts that must keep their size. At half the inflated scale a is
// 2, and the product stays what it is when fully inflated. A zero scale is skipped, as it has no
// inverse.
void Puffkin::UpdateUnscalable(Vec3 scale) {
    if (scale.x == 0 || _run.explodeScaleVector.x == 0) return;
    const float a = 1.0f / (scale.x / _run.explodeScaleVector.x);
    for (Transform* t : _unscalableComponents)
        if (t) t->SetLocalScale(Vec3{a, a, a});
    // Keeps the circle's world size at that of the deflated body. If the inflated scale is twice
    // the deflated one, the local radius is halved at full size.
    if (_body && _run.bodyRadius > 0) _body->radius = _run.bodyRadius * _run.implodeScaleVector.x / scale.x;
}

void Puffkin::UpdateDisappeares(float alpha) {
    // Remembered so that the next fade starts from what is shown now.
    _run.alpha = alpha;
    for (Renderer* r : _disappearingComponents)
        if (r) r->SetAlpha(alpha);
}

void Puffkin::ChangeLevel(int level, int levelsCount) { ChangeLevel(level, levelsCount, 0, 0, 0); }

// Picks the lane and an optional step within the gap. A level outside the range is clamped, and if
// the avatar is already in the outermost lane on that side it bumps against the edge as well.
void Puffkin::ChangeLevel(int level, int levelsCount, int subLevel, std::uint32_t subLevelCountDown,
                          std::uint32_t subLevelCountUp) {
    // Without lanes there is nowhere to go.
    if (levelsCount <= 0) return;
    const Vec2 bounds = _gameController->verticalPlayBounds();
    const float top = bounds.x, bottom = bounds.y;
    // Compares with the lane held so far, so it has to come before the new one is stored. With
    // five lanes, asking for 5 from lane 4 bumps; asking for 5 from lane 2 simply goes to 4.
    if (level < 0 && _run.level == 0 && !isBouncing()) Bump(bottom - _run.bounceLength);
    else if (level >= levelsCount && _run.level == levelsCount - 1 && !isBouncing()) Bump(top + _run.bounceLength);

    _run.level = level < 0 ? 0 : (level >= levelsCount ? levelsCount - 1 : level);
    float desired = LaneCentre(top, bottom, levelsCount, _run.level);
    if (subLevel != 0) {
        const std::uint32_t c = subLevel > 0 ? subLevelCountUp : subLevelCountDown;
        // Shares out the free room on one side of a deflated body. A hole of 3 and a body of 1.5
        // leave 0.75 each way; step 2 of 3 shifts the target by 0.5. At the last step the body
        // just meets the gap's edge.
        if (c != 0) desired += (_gameController->holeSize() - _run.implodedHeight) * 0.5f / float(c) * float(subLevel);
    }
    _run.desiredPosition = desired;
}

// Tweens only the way out, hence half the duration. The way back is the ordinary glide in
// LivingStep.
void Puffkin::Bump(float targetY) {
    _run.bounceTweenIdForth =
        engine().Tweens().MoveY(gameObject(), targetY, _bounceDuration * 0.5).SetEase(Ease::OutSine).id();
}

void Puffkin::ActivateParticle(Particle particle, bool active) {
    ParticleEmitter* p = _run.particleSystems[std::size_t(particle) & 1u];
    if (active) {
        // Noted even without an emitter to play, and not cleared when the sparks stop; it holds
        // until a restart or ClearGameValues.
        _run.wasTouchedObstacleDuringGame = true;
        if (p) p->Play();
    } else if (p) {
        p->Stop();
    }
}

void Puffkin::OnTriggerEnter(TriggerArea& other) {
    GameObject& touched = other.gameObject();
    if (touched.CompareTag("Obstacle")) {
        Obstacle* obstacle = touched.GetComponentInParent<Obstacle>();
        if (obstacle && obstacle->isMovable()) {
            const float ox = obstacle->transform().position().x;
            const float x = transform().position().x;
            // With its centre already inside a movable obstacle's width, the avatar may touch a
            // block that is still gliding, and that is forgiven. Running into its front still
            // counts as a hit.
            if (ox <= x && x <= ox + obstacle->size().x) {
                Debug::Log("MOVABLE: Drop collision");
                return;
            }
        }
        onCollided();
    } else if (touched.CompareTag("Bonus")) {
        Debug::Log("Collision with bonus");
        Bonus* bonus = touched.GetComponentInParent<Bonus>();
        // A bonus touched again after it was picked is not counted twice.
        if (bonus && !bonus->isPicked()) {
            bonus->Pick();
            ++_run.bonusCounter;
            onPickedBonus();
        }
    }
}

void Puffkin::Pierce() {
    if (_run.state == State::Pierced || _run.state == State::Piercing) return;
    TweenManager& tweens = engine().Tweens();
    // A size change still running would otherwise overwrite the shrinking and the state.
    tweens.Cancel(_run.scaleTween);
    tweens.Cancel(_run.alphaTween);
    _run.state = State::Piercing;
    const Vec3 from = transform().localScale();
    // Shrinks to a tenth of the deflated size.
    _run.scaleTween = tweens
                          .Value(&gameObject(), from, Times(_run.implodeScaleVector, 0.1f), _pierceDuration,
                                 [this](Vec3 s) {
                                     transform().SetLocalScale(s);
                                     UpdateUnscalable(s);
                                 })
                          .SetEase(Ease::OutSine)
                          .OnComplete([this] {
                              _run.state = State::Pierced;
                              // The hidden object remains until HardRestart activates it again.
                              gameObject().SetActive(false);
                          })
                          .id();
    _run.alphaTween =
        tweens.Value(&gameObject(), kInflatedAlpha, 0.0f, _pierceDuration, [this](float a) { UpdateDisappeares(a); })
            .SetEase(Ease::OutSine)
            .id();
    puffkin::Random& random = engine().Random();
    // A random side to turn to, then a slower turn the other way. With rates of 600 and -300 and a
    // duration of one second, it turns 300 degrees and then 150 back.
    const float sign = random.Range(-10, 10) >= 0 ? 1.0f : -1.0f;
    _run.firstHalfPierceAngle = sign * random.Range(540.0f, 720.0f);
    _run.secondHalfPierceAngle = -sign * random.Range(270.0f, 540.0f);
    _run.pierceElapsedTime = 0;
    if (_audioSource) _audioSource->Play();
}

void Puffkin::HardRestart() {
    // Every animation of the avatar ends here: a late completion must not shrink or hide it again.
    engine().Tweens().CancelAll(gameObject());
    _run.scaleTween = _run.alphaTween = 0;
    _run.bounceTweenIdForth = 0;
    _run.state = State::Imploded;
    gameObject().SetActive(true);
    transform().SetLocalScale(_run.implodeScaleVector);
    transform().SetPosition(Vec3{_run.playPosition.x, _run.playPosition.y, 0});
    transform().SetLocalEulerAngles(Vec3{0, 0, 0});
    UpdateUnscalable(_run.implodeScaleVector);
    UpdateDisappeares(0);
    // Target and position agree, so the avatar does not glide off right after the restart.
    _run.desiredPosition = transform().position().y;
    _run.bonusCounter = 0;
    _run.wasTouchedObstacleDuringGame = false;
}

// Leaves size, state and x alone and only glides back to the play height. The target is set to the
// same height, so LivingStep pulls the same way and has nothing left to do at the end.
void Puffkin::SoftRestart() {
    _run.desiredPosition = _run.playPosition.y;
    engine().Tweens().MoveY(gameObject(), _run.playPosition.y, 0.25).SetEase(Ease::InOutSine);
    _run.bonusCounter = 0;
    _run.wasTouchedObstacleDuringGame = false;
}

void Puffkin::ClearGameValues() {
    _run.bonusCounter = 0;
    _run.wasTouchedObstacleDuringGame = false;
}

}  // namespace puffkin
