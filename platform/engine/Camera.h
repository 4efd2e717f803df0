#pragma once
// The orthographic main camera: centred on its object's position (the origin by default),
// orthographicSize = half the visible height in world units, width from the window's aspect.
// Its object's local rotation turns the view (the menu shakes it).
#include "platform/engine/Component.h"
#include "platform/engine/Render.h"
#include "platform/system/Math.h"

namespace puffkin {

class Camera : public ComponentOf<Camera> {
public:
    float orthographicSize = 5;
    Color background{0.05f, 0.2f, 0.35f, 1};

    float Aspect() const;      // pixel width / height of the backend
    Vec2 VisibleSize() const;  // world width and height
    // Viewport point (0..1 on each axis, origin bottom left) at a distance `depth` in front of the
    // camera, to world x, y. Takes the camera's position and rotation into account.
    Vec2 ViewportToWorld(float vx, float vy, float depth = 0) const;
    Vec2 WorldToViewport(Vec2 world) const;
    // Window pixels (origin top left, y down) to world, ignoring the camera's rotation (as the UI
    // is drawn) unless withRotation is set.
    Vec2 ScreenToWorld(float px, float py, bool withRotation = false) const;
    Vec2 WorldToScreen(Vec2 world) const;
    Rect VisibleRect() const;  // unrotated visible rectangle
    CameraView View() const;
};

}  // namespace puffkin
