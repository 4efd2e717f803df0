#pragma once
// Position, scale and rotation of a scene object relative to its parent.
// Rotation is kept as Euler angles in degrees: z turns in the screen plane (counter-clockwise),
// y turns about the vertical axis (seen from the front it narrows the object by cos(y) and mirrors it
// past 90 degrees), x is kept for completeness and narrows the height by cos(x).
#include "platform/system/Math.h"

namespace puffkin {

class GameObject;

// 2D affine map: world = [a b; c d] * local + (tx, ty)
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    Vec2 ApplyVector(Vec2 v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + b * o.c, a * o.b + b * o.d,        c * o.a + d * o.c,
                c * o.b + d * o.d, a * o.tx + b * o.ty + tx, c * o.tx + d * o.ty + ty};
    }
    Affine2 Inverse() const;
    float Determinant() const { return a * d - b * c; }
};

class Transform {
public:
    explicit Transform(GameObject& owner) : _owner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *_owner; }
    Transform* parent() const;

    // Local values (relative to the parent).
    Vec3 localPosition() const { return _localPosition; }
    void SetLocalPosition(Vec3 p) { _localPosition = p; }
    void SetLocalPosition(float x, float y) {
        _localPosition.x = x;
        _localPosition.y = y;
    }
    Vec3 localScale() const { return _localScale; }
    void SetLocalScale(Vec3 s) { _localScale = s; }
    void SetLocalScale(float x, float y) {
        _localScale.x = x;
        _localScale.y = y;
    }
    Vec3 localEulerAngles() const { return _localEuler; }
    void SetLocalEulerAngles(Vec3 e) { _localEuler = e; }
    float localRotation() const { return _localEuler.z; }  // about the screen axis
    void SetLocalRotation(float degrees) { _localEuler.z = degrees; }

    // World values.
    Vec3 position() const;
    void SetPosition(Vec3 world);
    void SetPosition(float x, float y) { SetPosition(Vec3{x, y, position().z}); }
    Vec2 lossyScale() const;  // world scale along the object's own axes
    float rotation() const;   // world rotation about the screen axis, degrees

    Affine2 LocalMatrix() const;
    Affine2 WorldMatrix() const;  // local-to-world
    Vec2 TransformPoint(Vec2 local) const { return WorldMatrix().Apply(local); }
    Vec2 InverseTransformPoint(Vec2 world) const { return WorldMatrix().Inverse().Apply(world); }

    void CopyValuesFrom(const Transform& o) {
        _localPosition = o._localPosition;
        _localScale = o._localScale;
        _localEuler = o._localEuler;
    }

private:
    GameObject* _owner;
    Vec3 _localPosition{0, 0, 0};
    Vec3 _localScale{1, 1, 1};
    Vec3 _localEuler{0, 0, 0};
};

}  // namespace puffkin
