/*
 * Builds 2D matrices from local position, rotation and scale, and reads world values back out of
 * them. Nothing is cached: each world query walks the parent chain again, so its cost grows with
 * depth and a changed parent shows at once.
 */
#include "platform/engine/Transform.h"

#include "platform/engine/GameObject.h"

namespace puffkin {

Affine2 Affine2::Inverse() const {
    float det = Determinant();
    if (det == 0) return {};  // degenerate (zero scale): no meaningful inverse
    float inv = 1.0f / det;
    Affine2 r{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
    // The shift has to be undone in the inverted axes: with scale 2 and tx 6, r.a is 0.5 and r.tx
    // is -3, so world 10 maps back to local 2.
    r.tx = -(r.a * tx + r.b * ty);
    r.ty = -(r.c * tx + r.d * ty);
    return r;
}

Transform* Transform::parent() const {
    GameObject* p = _owner->parent();
    return p ? &p->transform() : nullptr;
}

Affine2 Transform::LocalMatrix() const {
    if (_localEuler.x == 0 && _localEuler.y == 0 && _localEuler.z == 0)  // the common case: no trigonometry
        return {_localScale.x, 0, 0, _localScale.y, _localPosition.x, _localPosition.y};
    const float rz = _localEuler.z * kDegToRad;
    const float cz = std::cos(rz), sz = std::sin(rz);
    // Turning about the vertical (y) or horizontal (x) axis, seen along the view axis, narrows the
    // object along that direction and mirrors it past 90 degrees.
    const float cy = std::cos(_localEuler.y * kDegToRad);
    const float cx = std::cos(_localEuler.x * kDegToRad);
    const float sx = _localScale.x, sy = _localScale.y;
    return {cy * cz * sx, -cy * sz * sy, cx * sz * sx, cx * cz * sy, _localPosition.x, _localPosition.y};
}

Affine2 Transform::WorldMatrix() const {
    Affine2 m = LocalMatrix();
    // Parents multiply from the left, so the object's own matrix acts on a point first.
    for (const GameObject* p = _owner->parent(); p; p = p->parent()) m = p->transform().LocalMatrix() * m;
    return m;
}

Vec3 Transform::position() const {
    Affine2 m = WorldMatrix();
    float z = _localPosition.z;
    // Depth is a plain sum, untouched by the parents' scale or rotation; SetPosition subtracts it
    // the same way.
    for (const GameObject* p = _owner->parent(); p; p = p->parent()) z += p->transform()._localPosition.z;
    return {m.tx, m.ty, z};
}

void Transform::SetPosition(Vec3 world) {
    Transform* p = parent();
    if (!p) {
        _localPosition = world;
        return;
    }
    Vec2 local = p->WorldMatrix().Inverse().Apply(world.xy());
    _localPosition = {local.x, local.y, world.z - p->position().z};
}

Vec2 Transform::lossyScale() const {
    Affine2 m = WorldMatrix();
    float sx = std::sqrt(m.a * m.a + m.c * m.c), sy = std::sqrt(m.b * m.b + m.d * m.d);
    // A mirror is reported on x whichever axis caused it: a scale of (1, -1) reads as (-1, 1),
    // with rotation() supplying the half turn.
    if (m.Determinant() < 0) sx = -sx;
    return {sx, sy};
}

float Transform::rotation() const {
    Affine2 m = WorldMatrix();
    return std::atan2(-m.b, m.d) / kDegToRad;
}

}  // namespace puffkin
