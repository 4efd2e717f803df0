/*
 * Turns box and circle areas into world-space shapes and answers overlap, point and bounds queries
 * on them. Each query rebuilds its shape from the object's world matrix through BoxOf or CircleOf,
 * so nothing is cached and a moved object needs no update call. Shapes that just touch count as
 * overlapping.
 */
#include "platform/engine/TriggerArea.h"

#include <algorithm>

#include "platform/engine/GameObject.h"

namespace puffkin {

namespace {
struct Obb {
    Vec2 c, u, v;  // centre, unit axes
    float hu, hv;  // half extents along u and v
};
struct Circle {
    Vec2 c;
    float r;
};

float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// The fallback covers a vector scaled to nothing: a box of zero width still gets a unit axis,
// without a division by zero.
Vec2 Unit(Vec2 a, Vec2 fallback) {
    float l = a.Length();
    return l > 1e-12f ? a / l : fallback;
}

Obb BoxOf(const TriggerArea& t) {
    Affine2 m = t.transform().WorldMatrix();
    Vec2 c = m.Apply(t.offset);
    Vec2 ex = m.ApplyVector({t.size.x / 2, 0});
    Vec2 ey = m.ApplyVector({0, t.size.y / 2});
    Vec2 u = Unit(ex, {1, 0});
    // Keep the axes perpendicular even under skew: v from u, extent from the projection.
    Vec2 v{-u.y, u.x};
    // Under skew the box grows to enclose the parallelogram: ex = (1, 0) and ey = (1, 1) give hu =
    // 1 + 1 = 2 and hv = 0 + 1 = 1.
    float hu = std::fabs(Dot(ex, u)) + std::fabs(Dot(ey, u));
    float hv = std::fabs(Dot(ex, v)) + std::fabs(Dot(ey, v));
    if (std::fabs(Dot(ey, u)) < 1e-6f * (ey.Length() + 1e-12f)) {  // not skewed: exact extents
        hu = ex.Length();
        hv = ey.Length();
    }
    return {c, u, v, hu, hv};
}

// A mirrored object has a negative scale, hence fabs: radius 0.5 under scale (2, -3) becomes 0.5 *
// 3 = 1.5.
Circle CircleOf(const TriggerArea& t) {
    Affine2 m = t.transform().WorldMatrix();
    Vec2 s = t.transform().lossyScale();
    return {m.Apply(t.offset), t.radius * std::max(std::fabs(s.x), std::fabs(s.y))};
}

// Separating axis test: two rectangles are apart exactly when their projections onto one of these
// four side directions leave a gap.
bool Overlap(const Obb& a, const Obb& b) {
    const Vec2 axes[4] = {a.u, a.v, b.u, b.v};
    Vec2 d = b.c - a.c;
    for (Vec2 ax : axes) {
        float ra = a.hu * std::fabs(Dot(a.u, ax)) + a.hv * std::fabs(Dot(a.v, ax));
        float rb = b.hu * std::fabs(Dot(b.u, ax)) + b.hv * std::fabs(Dot(b.v, ax));
        if (std::fabs(Dot(d, ax)) > ra + rb) return false;
    }
    return true;
}

// Clamping the circle's centre to the box gives the nearest box point. A centre inside is its own
// nearest point, at distance 0, so it overlaps.
bool Overlap(const Obb& b, const Circle& c) {
    Vec2 d = c.c - b.c;
    float pu = std::clamp(Dot(d, b.u), -b.hu, b.hu);
    float pv = std::clamp(Dot(d, b.v), -b.hv, b.hv);
    Vec2 closest = b.c + b.u * pu + b.v * pv;
    Vec2 e = c.c - closest;
    return Dot(e, e) <= c.r * c.r;
}

bool Overlap(const Circle& a, const Circle& b) {
    Vec2 d = b.c - a.c;
    float r = a.r + b.r;
    return Dot(d, d) <= r * r;
}
}  // namespace

TriggerArea& TriggerArea::AddBox(GameObject& obj, Vec2 size, Vec2 offset) {
    auto& t = obj.AddComponent<TriggerArea>();
    t.shape = Shape::Box;
    t.size = size;
    t.offset = offset;
    return t;
}

TriggerArea& TriggerArea::AddCircle(GameObject& obj, float radius, Vec2 offset) {
    auto& t = obj.AddComponent<TriggerArea>();
    t.shape = Shape::Circle;
    t.radius = radius;
    t.offset = offset;
    return t;
}

Rect TriggerArea::bounds() const {
    if (shape == Shape::Circle) {
        Circle c = CircleOf(*this);
        return {c.c.x - c.r, c.c.y - c.r, c.c.x + c.r, c.c.y + c.r};
    }
    Obb b = BoxOf(*this);
    // Projects both half extents onto the world axes: a square with half extents 1 turned by 45
    // degrees gets 0.707 + 0.707 = 1.414.
    float ex = b.hu * std::fabs(b.u.x) + b.hv * std::fabs(b.v.x);
    float ey = b.hu * std::fabs(b.u.y) + b.hv * std::fabs(b.v.y);
    return {b.c.x - ex, b.c.y - ey, b.c.x + ex, b.c.y + ey};
}

bool TriggerArea::Overlaps(const TriggerArea& o) const {
    if (shape == Shape::Box && o.shape == Shape::Box) return Overlap(BoxOf(*this), BoxOf(o));
    if (shape == Shape::Circle && o.shape == Shape::Circle) return Overlap(CircleOf(*this), CircleOf(o));
    // A mixed pair goes in box first, as the only mixed overload expects.
    if (shape == Shape::Box) return Overlap(BoxOf(*this), CircleOf(o));
    return Overlap(BoxOf(o), CircleOf(*this));
}

bool TriggerArea::ContainsPoint(Vec2 p) const {
    if (shape == Shape::Circle) {
        Circle c = CircleOf(*this);
        Vec2 d = p - c.c;
        return Dot(d, d) <= c.r * c.r;
    }
    Obb b = BoxOf(*this);
    Vec2 d = p - b.c;
    return std::fabs(Dot(d, b.u)) <= b.hu && std::fabs(Dot(d, b.v)) <= b.hv;
}

}  // namespace puffkin
