/*
 * Counts frame time down to the next blink and plays it as a tween of the lid's local y to 0 and
 * back to the height Start recorded.
 */
#include "gameplay/PuffkinEyeLid.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

void PuffkinEyeLid::Start() { _run.openEyePosition = transform().localPosition().y; }

void PuffkinEyeLid::Update() {
    _run.timeToNextBlink -= engine().DeltaTime();
    if (_run.timeToNextBlink > 0) return;
    // The wait runs from the start of a blink, so even the shortest, 1 s, outlasts the 0.25 s
    // movement.
    _run.timeToNextBlink = engine().Random().Range(kMinInterval, kMaxInterval);
    TweenManager& tweens = engine().Tweens();
    // A blink still running (only after a very long frame) would fight the new one.
    if (_run.blink && tweens.IsTweening(_run.blink)) tweens.Cancel(_run.blink);
    GameObject& lid = gameObject();
    _run.blink = tweens.CreateSequence(&lid)
                     .Append(tweens.MoveLocalY(lid, 0.0f, kHalfBlinkSeconds).SetEase(Ease::OutSine))
                     .Append(tweens.MoveLocalY(lid, _run.openEyePosition, kHalfBlinkSeconds).SetEase(Ease::InSine))
                     .id();
}

}  // namespace puffkin
