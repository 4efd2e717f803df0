/*
 * Provides plain float values with no shared state: arithmetic returns new values, and the
 * compound operators change a Vec2 in place. Rect is built from Vec2 and hands its corners, size
 * and centre back as Vec2. The == operators compare floats exactly; Approximately is there for
 * results of arithmetic.
 */
#pragma once
// Small value types of the 2D scene: vectors, rectangles, the approximate comparison.
#include <algorithm>
#include <cmath>
#include <limits>

namespace puffkin {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Not explicit, so a Vec2 can stand where a Vec3 is expected, with z 0.
    constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
};

inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// t is not clamped: from 10 to 20, t = 1.5 gives 25.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Axis-aligned rectangle in world units, y up.
struct Rect {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // Centre (1, 2) and size (4, 2) give x from -1 to 3 and y from 1 to 3.
    static Rect FromCenterSize(Vec2 c, Vec2 s) { return {c.x - s.x / 2, c.y - s.y / 2, c.x + s.x / 2, c.y + s.y / 2}; }
    // The corners are not sorted; with mn.x above mx.x the width is negative and Contains is false
    // for every point.
    static Rect FromMinMax(Vec2 mn, Vec2 mx) { return {mn.x, mn.y, mx.x, mx.y}; }
    float width() const { return xMax - xMin; }
    float height() const { return yMax - yMin; }
    Vec2 size() const { return {width(), height()}; }
    Vec2 center() const { return {(xMin + xMax) / 2, (yMin + yMax) / 2}; }
    Vec2 extents() const { return size() / 2; }
    Vec2 min() const { return {xMin, yMin}; }
    Vec2 max() const { return {xMax, yMax}; }
    bool Contains(Vec2 p) const { return p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
    // Edges count, so rectangles that only touch do overlap.
    bool Overlaps(const Rect& o) const { return xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax; }
    bool operator==(const Rect&) const = default;
};

// |a - b| < max(1e-6 * max(|a|, |b|), 8 * smallest positive float)
inline bool Approximately(float a, float b) {
    // The tolerance grows with the larger value, about 0.001 around 1000. The tiny floor is what
    // makes 0 equal to 0 under the strict comparison; 0 and 1e-7 still differ.
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8);
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;

}  // namespace puffkin
