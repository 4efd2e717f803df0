#include "gameplay/PuffkinEyePupil.h"

#include "gameplay/GameController.h"
#include "platform/Container.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace puffkin {

void PuffkinEyePupil::Inject(Container& c) {
    if (!_gameController) c.Fill(_gameController);
}

void PuffkinEyePupil::RandomizeNextMovement() { _timeToNextMove = engine().Random().Range(kMinWait, kMaxWait); }

void PuffkinEyePupil::Start() {
    _centerPosition = transform().localPosition().x;
    RandomizeNextMovement();
    _side = Side::Center;
}

PuffkinEyePupil::Side PuffkinEyePupil::NextSide(Side current, bool scrolling, int r) {
    const bool low = r <= 4;
    if (scrolling) return low ? Side::Right : Side::Center;
    switch (current) {
        case Side::Center: return low ? Side::Right : Side::Left;
        case Side::Right: return low ? Side::Center : Side::Left;
        case Side::Left: return low ? Side::Right : Side::Center;
    }
    return Side::Center;
}

float PuffkinEyePupil::PositionOf(Side side) const {
    switch (side) {
        case Side::Left: return _leftPosition;
        case Side::Right: return _rightPosition;
        case Side::Center: return _centerPosition;
    }
    return _centerPosition;
}

void PuffkinEyePupil::Update() {
    _timeToNextMove -= engine().DeltaTime();
    if (_timeToNextMove > 0) return;
    RandomizeNextMovement();
    const int r = engine().Random().Range(0, 10);
    const bool scrolling = _gameController && _gameController->speed() > 0;
    _side = NextSide(_side, scrolling, r);
    engine().Tweens().MoveLocalX(gameObject(), PositionOf(_side), kMoveSeconds);
}

}  // namespace puffkin
