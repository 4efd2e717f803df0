/*
 * Moves the pupil between three local x positions. When a random wait runs out, Update draws a new
 * wait and a number, NextSide turns that number and the current side into the next side, and
 * PositionOf supplies the tween's target.
 */
#include "gameplay/PuffkinEyePupil.h"

#include "gameplay/GameController.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

void PuffkinEyePupil::Inject(Container& c) { c.Require(_gameController, *this); }

void PuffkinEyePupil::RandomizeNextMovement() { _run.timeToNextMove = engine().Random().Range(kMinWait, kMaxWait); }

void PuffkinEyePupil::Start() {
    _run.centerPosition = transform().localPosition().x;
    RandomizeNextMovement();
    _run.side = Side::Center;
}

PuffkinEyePupil::Side PuffkinEyePupil::NextSide(Side current, bool scrolling, int r) {
    // With r in 0..9 both outcomes are equally likely. At rest the side always changes, so Right
    // with r = 7 gives Left; while scrolling it may repeat.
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
    // The centre is the x found at Start, while left and right are absolute local positions, not
    // offsets from it.
    case Side::Center: return _run.centerPosition;
    }
    return _run.centerPosition;
}

void PuffkinEyePupil::Update() {
    _run.timeToNextMove -= engine().DeltaTime();
    if (_run.timeToNextMove > 0) return;
    RandomizeNextMovement();
    const int r = engine().Random().Range(0, 10);
    const bool scrolling = _gameController->speed() > 0;
    _run.side = NextSide(_run.side, scrolling, r);
    engine().Tweens().MoveLocalX(gameObject(), PositionOf(_run.side), kMoveSeconds);
}

}  // namespace puffkin
