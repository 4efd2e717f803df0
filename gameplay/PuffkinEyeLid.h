#pragma once
// The Puffkin's eye lid: blinks on the first frame and then every 1 to 5 seconds, moving the lid
// to local height 0 and back.
#include "platform/engine/Component.h"
#include "platform/engine/Tween.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class PuffkinEyeLid : public ComponentOf<PuffkinEyeLid> {
public:
    static constexpr float kMinInterval = 1.0f;
    static constexpr float kMaxInterval = 5.0f;
    static constexpr double kHalfBlinkSeconds = 0.125;

    float timeToNextBlink() const { return _run.timeToNextBlink; }
    float openEyePosition() const { return _run.openEyePosition; }

    void Start() override;
    void Update() override;

private:
    struct Run {
        float timeToNextBlink = 0;  // 0: the first blink comes on the first frame
        float openEyePosition = 0;
        TweenId blink = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
