#include "gameplay/PuffkinEyeLid.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace puffkin {

void PuffkinEyeLid::Start() { _openEyePosition = transform().localPosition().y; }

void PuffkinEyeLid::Update() {
    _timeToNextBlink -= engine().DeltaTime();
    if (_timeToNextBlink > 0) return;
    _timeToNextBlink = engine().Random().Range(kMinInterval, kMaxInterval);
    TweenManager& tweens = engine().Tweens();
    // A blink still running (only after a very long frame) would fight the new one.
    if (_blink && tweens.IsTweening(_blink)) tweens.Cancel(_blink);
    GameObject& lid = gameObject();
    _blink = tweens.CreateSequence(&lid)
                 .Append(tweens.MoveLocalY(lid, 0.0f, kHalfBlinkSeconds).SetEase(Ease::OutSine))
                 .Append(tweens.MoveLocalY(lid, _openEyePosition, kHalfBlinkSeconds).SetEase(Ease::InSine))
                 .id();
}

}  // namespace puffkin
