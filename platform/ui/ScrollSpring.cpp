/*
 * Computes the settling spring and the rubber band as plain functions; the caller keeps the
 * spring's velocity between steps.
 */
#include "platform/ui/ScrollSpring.h"

#include <algorithm>

namespace puffkin::scroll {

namespace {
constexpr float kRubber = 0.55f;
}  // namespace

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when this step passed the target from either side, so the motion ends there.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

float Rubber(float over, float view) { return (1 - 1 / (over * kRubber / view + 1)) * view; }
float RubberInverse(float shown, float view) {
    // A shown distance of a whole view would divide by zero, and a larger one would turn negative.
    shown = std::min(shown, view * 0.999f);
    return (1 / (1 - shown / view) - 1) * view / kRubber;
}

}  // namespace puffkin::scroll
