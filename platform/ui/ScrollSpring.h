#pragma once
// The motion of a scroll list: the spring that settles it and the rubber band past its ends.

namespace puffkin::scroll {

// Critically damped spring towards target; stable for any frame time and never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);

// How far content follows a finger pulled `over` past an end of a `view` long viewport: less and
// less, never a whole view; RubberInverse turns a shown distance back into the finger's.
float Rubber(float over, float view);
float RubberInverse(float shown, float view);

}  // namespace puffkin::scroll
