/*
 * Converts between screen pixels, viewport coordinates (0 to 1, y up) and world positions for an
 * orthographic camera. The backend's pixel size gives the aspect, which with orthographicSize
 * gives the visible world size that the conversions scale by. Positions and angles are read afresh
 * on every call, so nothing here needs updating after a move or resize.
 */
#include "platform/engine/Camera.h"

#include "platform/engine/Backend.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace puffkin {

float Camera::Aspect() const {
    IBackend& b = gameObject().scene().backend();
    int h = b.PixelHeight();
    return h > 0 ? float(b.PixelWidth()) / float(h) : 1.0f;
}

// orthographicSize is half the visible height: 5 in a 1600 x 800 window shows 20 x 10 world units.
Vec2 Camera::VisibleSize() const { return {2 * orthographicSize * Aspect(), 2 * orthographicSize}; }

namespace {
// Camera-space point to world offset by the camera's Euler angles: z first, then x, then y.
Vec3 Rotate(Vec3 p, Vec3 eulerDeg) {
    const float z = eulerDeg.z * kDegToRad, x = eulerDeg.x * kDegToRad, y = eulerDeg.y * kDegToRad;
    Vec3 a{p.x * std::cos(z) - p.y * std::sin(z), p.x * std::sin(z) + p.y * std::cos(z), p.z};
    Vec3 b{a.x, a.y * std::cos(x) - a.z * std::sin(x), a.y * std::sin(x) + a.z * std::cos(x)};
    return {b.x * std::cos(y) + b.z * std::sin(y), b.y, -b.x * std::sin(y) + b.z * std::cos(y)};
}
}  // namespace

Vec2 Camera::ViewportToWorld(float vx, float vy, float depth) const {
    Vec2 size = VisibleSize();
    // Measured from the view's centre. Depth shifts the resulting x and y only when the camera is
    // tilted about x or y.
    Vec3 local{(vx - 0.5f) * size.x, (vy - 0.5f) * size.y, depth};
    Vec3 world = Rotate(local, transform().localEulerAngles());
    Vec3 pos = transform().position();
    return {pos.x + world.x, pos.y + world.y};
}

Vec2 Camera::WorldToViewport(Vec2 world) const {
    Vec2 size = VisibleSize();
    Vec3 pos = transform().position();
    // Undo the rotation about the screen axis (the one that matters for a 2D view).
    const float z = -transform().localEulerAngles().z * kDegToRad;
    Vec2 d{world.x - pos.x, world.y - pos.y};
    Vec2 r{d.x * std::cos(z) - d.y * std::sin(z), d.x * std::sin(z) + d.y * std::cos(z)};
    return {r.x / size.x + 0.5f, r.y / size.y + 0.5f};
}

Vec2 Camera::ScreenToWorld(float px, float py, bool withRotation) const {
    IBackend& b = gameObject().scene().backend();
    float vx = b.PixelWidth() > 0 ? px / float(b.PixelWidth()) : 0.5f;
    // Pixel y grows downwards and viewport y upwards, hence the flip: py 200 of 800 gives 0.75. A
    // window without size maps to the centre.
    float vy = b.PixelHeight() > 0 ? 1.0f - py / float(b.PixelHeight()) : 0.5f;
    if (withRotation) return ViewportToWorld(vx, vy);
    Vec2 size = VisibleSize();
    Vec3 pos = transform().position();
    return {pos.x + (vx - 0.5f) * size.x, pos.y + (vy - 0.5f) * size.y};
}

// Ignores the camera's rotation, so it inverts ScreenToWorld only when that is called with
// withRotation false.
Vec2 Camera::WorldToScreen(Vec2 world) const {
    IBackend& b = gameObject().scene().backend();
    Vec2 size = VisibleSize();
    Vec3 pos = transform().position();
    float vx = (world.x - pos.x) / size.x + 0.5f, vy = (world.y - pos.y) / size.y + 0.5f;
    return {vx * float(b.PixelWidth()), (1.0f - vy) * float(b.PixelHeight())};
}

// Axis-aligned and centred on the camera; a rotated view covers a different area.
Rect Camera::VisibleRect() const {
    Vec3 pos = transform().position();
    return Rect::FromCenterSize({pos.x, pos.y}, VisibleSize());
}

CameraView Camera::View() const {
    CameraView v;
    Vec3 pos = transform().position();
    v.x = pos.x;
    v.y = pos.y;
    v.halfHeight = orthographicSize;
    v.rotation = transform().localEulerAngles().z;
    v.clear = background;
    return v;
}

}  // namespace puffkin
