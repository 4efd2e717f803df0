/*
 * Turns two opposite corners of the main camera's viewport into world points and derives the
 * visible size and rectangle from them, keeping no state.
 */
#include "gameplay/ScreenService.h"

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"

namespace puffkin {

namespace {
// Needs a main engine to exist before the call.
Camera& MainCamera() { return Engine::Main()->MainCamera(); }
}  // namespace

Vec2 ScreenService::TopRight() { return MainCamera().ViewportToWorld(1, 1, 0); }
Vec2 ScreenService::BottomLeft() { return MainCamera().ViewportToWorld(0, 0, 0); }
Vec2 ScreenService::ScreenSizeWorld() { return TopRight() - BottomLeft(); }

Rect ScreenService::ScreenRectWorld() {
    Vec2 bl = BottomLeft(), tr = TopRight();
    return Rect::FromMinMax(bl, tr);
}

}  // namespace puffkin
