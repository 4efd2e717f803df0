#pragma once
// The visible world area of the main camera. Every call reads the camera afresh, so a resized
// window is seen by the next call.
#include "platform/system/Math.h"

namespace puffkin {

class ScreenService {
public:
    // World point of the viewport corner (1, 1), at depth 0.
    static Vec2 TopRight();
    // World point of the viewport corner (0, 0), at depth 0.
    static Vec2 BottomLeft();
    // (W, H) = TopRight() - BottomLeft().
    static Vec2 ScreenSizeWorld();
    // From BottomLeft() to TopRight().
    static Rect ScreenRectWorld();
};

}  // namespace puffkin
