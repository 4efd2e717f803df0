#include "gameplay/Puffkin.h"

#include <cmath>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "levels/LevelTiming.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ScreenService.h"
#include "platform/AudioSource.h"
#include "platform/Container.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ParticleEmitter.h"
#include "platform/Renderer.h"
#include "platform/TriggerArea.h"

namespace puffkin {

namespace {
constexpr float kInflatedAlpha = 0.75f;
Vec3 Times(Vec3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }
}  // namespace

Puffkin::Puffkin(const Puffkin& o)
    : ComponentOf<Puffkin>(o), _spriteRenderer(o._spriteRenderer), _bottomSparks(o._bottomSparks),
      _upperSparks(o._upperSparks), _audioSource(o._audioSource), _implodeDelay(o._implodeDelay),
      _implodeScale(o._implodeScale), _implodeDuration(o._implodeDuration),
      _explodeRelativeHeight(o._explodeRelativeHeight), _explodeDuration(o._explodeDuration),
      _moveSpeed(o._moveSpeed), _initialRelativeShift(o._initialRelativeShift), _pierceDuration(o._pierceDuration),
      _pierceSpeed(o._pierceSpeed), _bounceDuration(o._bounceDuration),
      _unscalableComponents(o._unscalableComponents), _disappearingComponents(o._disappearingComponents) {}

void Puffkin::RemapReferences(const CloneMap& map) {
    map.Remap(_spriteRenderer);
    map.Remap(_bottomSparks);
    map.Remap(_upperSparks);
    map.Remap(_audioSource);
    for (auto*& t : _unscalableComponents) t = map(t);
    for (auto*& r : _disappearingComponents) map.Remap(r);
}

void Puffkin::Inject(Container& c) { c.Fill(_gameController); }

void Puffkin::Start() { SetUp(); }

void Puffkin::SetUp() {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    _explodedHeight = screen.y * _explodeRelativeHeight;
    const float bodyHeight = _spriteRenderer ? _spriteRenderer->bounds().height() : 0.0f;
    // Without a measurable body the current scale stands for the inflated one.
    const float k = bodyHeight > 0 ? _explodedHeight / bodyHeight : 1.0f;
    const Vec3 scale = transform().localScale();
    _explodeScaleVector = {scale.x * k, scale.y * k, scale.z * k};
    _implodedHeight = _explodedHeight * _implodeScale;
    _implodeScaleVector = Times(_explodeScaleVector, _implodeScale);
    transform().SetLocalScale(_implodeScaleVector);
    UpdateUnscalable(_implodeScaleVector);
    UpdateDisappeares(0);

    const float padding = _gameController ? _gameController->verticalPadding() : 0.0f;
    _bounceLength = padding - _explodedHeight * _implodeScale * 0.5f;

    const float y0 = screen.y * _initialRelativeShift;
    transform().SetPosition(Vec3{0, y0, 0});
    _initialPosition = {0, y0};
    _playPosition = {0 - 0.25f * screen.x, y0};
    _desiredPosition = y0;
    _state = State::Imploded;
    _particleSystems = {_bottomSparks, _upperSparks};
    _setUp = true;
}

bool Puffkin::isBouncing() const {
    return _bounceTweenIdForth != 0 && attached() && engine().Tweens().IsTweening(_bounceTweenIdForth);
}

void Puffkin::Update() {
    const float dt = engine().DeltaTime();
    switch (_state) {
        case State::Pierced: return;
        case State::Piercing: PiercingStep(dt); return;
        default: LivingStep(dt); return;
    }
}

void Puffkin::LivingStep(float dt) {
    _implodeElapsedTime += dt;
    if (isBouncing()) return;
    Vec3 p = transform().position();
    if (Approximately(p.y, _desiredPosition)) return;
    const float step = dt * _moveSpeed;
    const float distance = std::fabs(p.y - _desiredPosition);
    if (step >= distance) p.y = _desiredPosition;
    else p.y += p.y < _desiredPosition ? step : -step;
    transform().SetPosition(Vec3{p.x, p.y, 0});
}

void Puffkin::PiercingStep(float dt) {
    _pierceElapsedTime += dt;
    const float rate = _pierceElapsedTime >= _pierceDuration * 0.5f ? _secondHalfPierceAngle : _firstHalfPierceAngle;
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
    if (_state == State::Piercing || _state == State::Pierced) return;
    TweenManager& tweens = engine().Tweens();
    tweens.Cancel(_scaleTween);
    tweens.Cancel(_alphaTween);
    _state = State::Exploding;
    const Vec3 from = transform().localScale();
    _scaleTween = tweens.Value(&gameObject(), from, _explodeScaleVector, _explodeDuration, [this](Vec3 s) {
                            transform().SetLocalScale(s);
                            UpdateUnscalable(s);
                        })
                      .SetEase(Ease::InOutSine)
                      .OnComplete([this] { _state = State::Exploded; })
                      .id();
    _alphaTween = tweens.Value(&gameObject(), _alpha, kInflatedAlpha, _explodeDuration,
                               [this](float a) { UpdateDisappeares(a); })
                      .SetEase(Ease::InOutSine)
                      .id();
}

void Puffkin::TryExplode() {
    if (_state == State::Imploded && _implodeElapsedTime >= _implodeDelay) Explode();
}

void Puffkin::Implode() {
    _implodeElapsedTime = 0;
    if (_state != State::Exploding && _state != State::Exploded) return;
    TweenManager& tweens = engine().Tweens();
    tweens.Cancel(_scaleTween);
    tweens.Cancel(_alphaTween);
    _state = State::Imploding;
    const Vec3 from = transform().localScale();
    _scaleTween = tweens.Value(&gameObject(), from, _implodeScaleVector, _implodeDuration, [this](Vec3 s) {
                            transform().SetLocalScale(s);
                            UpdateUnscalable(s);
                        })
                      .SetEase(Ease::InOutSine)
                      .OnComplete([this] { _state = State::Imploded; })
                      .id();
    _alphaTween = tweens.Value(&gameObject(), _alpha, 0.0f, _implodeDuration,
                               [this](float a) { UpdateDisappeares(a); })
                      .SetEase(Ease::InOutSine)
                      .id();
}

void Puffkin::UpdateUnscalable(Vec3 scale) {
    if (scale.x == 0 || _explodeScaleVector.x == 0) return;
    const float a = 1.0f / (scale.x / _explodeScaleVector.x);
    for (Transform* t : _unscalableComponents)
        if (t) t->SetLocalScale(Vec3{a, a, a});
}

void Puffkin::UpdateDisappeares(float alpha) {
    _alpha = alpha;
    for (Renderer* r : _disappearingComponents)
        if (r) r->SetAlpha(alpha);
}

void Puffkin::ChangeLevel(int level, int levelsCount) { ChangeLevel(level, levelsCount, 0, 0, 0); }

void Puffkin::ChangeLevel(int level, int levelsCount, int subLevel, std::uint32_t subLevelCountDown,
                          std::uint32_t subLevelCountUp) {
    // Without lanes there is nowhere to go.
    if (levelsCount <= 0 || !_gameController) return;
    const Vec2 bounds = _gameController->verticalPlayBounds();
    const float top = bounds.x, bottom = bounds.y;
    if (level < 0 && _level == 0 && !isBouncing()) Bump(bottom - _bounceLength);
    else if (level >= levelsCount && _level == levelsCount - 1 && !isBouncing()) Bump(top + _bounceLength);

    _level = level < 0 ? 0 : (level >= levelsCount ? levelsCount - 1 : level);
    float desired = LaneCentre(top, bottom, levelsCount, _level);
    if (subLevel != 0) {
        const std::uint32_t c = subLevel > 0 ? subLevelCountUp : subLevelCountDown;
        if (c != 0) desired += (_gameController->holeSize() - _implodedHeight) * 0.5f / float(c) * float(subLevel);
    }
    _desiredPosition = desired;
}

void Puffkin::Bump(float targetY) {
    _bounceTweenIdForth =
        engine().Tweens().MoveY(gameObject(), targetY, _bounceDuration * 0.5).SetEase(Ease::OutSine).id();
}

void Puffkin::ActivateParticle(Particle particle, bool active) {
    ParticleEmitter* p = _particleSystems[std::size_t(particle) & 1u];
    if (active) {
        _wasTouchedObstacleDuringGame = true;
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
            if (ox <= x && x <= ox + obstacle->size().x) {
                Debug::Log("MOVABLE: Drop collision");
                return;
            }
        }
        onCollided();
    } else if (touched.CompareTag("Bonus")) {
        Debug::Log("Collision with bonus");
        Bonus* bonus = touched.GetComponentInParent<Bonus>();
        if (bonus && !bonus->isPicked()) {
            bonus->Pick();
            ++_bonusCounter;
            onPickedBonus();
        }
    }
}

void Puffkin::Pierce() {
    if (_state == State::Pierced || _state == State::Piercing) return;
    TweenManager& tweens = engine().Tweens();
    // A size change still running would otherwise overwrite the shrinking and the state.
    tweens.Cancel(_scaleTween);
    tweens.Cancel(_alphaTween);
    _state = State::Piercing;
    const Vec3 from = transform().localScale();
    _scaleTween = tweens.Value(&gameObject(), from, Times(_implodeScaleVector, 0.1f), _pierceDuration,
                               [this](Vec3 s) {
                                   transform().SetLocalScale(s);
                                   UpdateUnscalable(s);
                               })
                      .SetEase(Ease::OutSine)
                      .OnComplete([this] {
                          _state = State::Pierced;
                          gameObject().SetActive(false);
                      })
                      .id();
    _alphaTween = tweens.Value(&gameObject(), kInflatedAlpha, 0.0f, _pierceDuration,
                               [this](float a) { UpdateDisappeares(a); })
                      .SetEase(Ease::OutSine)
                      .id();
    puffkin::Random& random = engine().Random();
    const float sign = random.Range(-10, 10) >= 0 ? 1.0f : -1.0f;
    _firstHalfPierceAngle = sign * random.Range(540.0f, 720.0f);
    _secondHalfPierceAngle = -sign * random.Range(270.0f, 540.0f);
    _pierceElapsedTime = 0;
    if (_audioSource) _audioSource->Play();
}

void Puffkin::HardRestart() {
    // Every animation of the avatar ends here: a late completion must not shrink or hide it again.
    engine().Tweens().CancelAll(gameObject());
    _scaleTween = _alphaTween = 0;
    _bounceTweenIdForth = 0;
    _state = State::Imploded;
    gameObject().SetActive(true);
    transform().SetLocalScale(_implodeScaleVector);
    transform().SetPosition(Vec3{_playPosition.x, _playPosition.y, 0});
    transform().SetLocalEulerAngles(Vec3{0, 0, 0});
    UpdateUnscalable(_implodeScaleVector);
    UpdateDisappeares(0);
    _desiredPosition = transform().position().y;
    _bonusCounter = 0;
    _wasTouchedObstacleDuringGame = false;
}

void Puffkin::SoftRestart() {
    _desiredPosition = _playPosition.y;
    engine().Tweens().MoveY(gameObject(), _playPosition.y, 0.25).SetEase(Ease::InOutSine);
    _bonusCounter = 0;
    _wasTouchedObstacleDuringGame = false;
}

void Puffkin::ClearGameValues() {
    _bonusCounter = 0;
    _wasTouchedObstacleDuringGame = false;
}

}  // namespace puffkin
