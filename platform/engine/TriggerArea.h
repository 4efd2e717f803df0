#pragma once
// 2D trigger areas: boxes and circles that scale and turn with their object. The engine reports
// OnTriggerEnter once at the start of every overlap, to every component of both objects, and
// OnTriggerExit when it ends. Inactive, disabled and destroyed areas touch nothing; areas on the
// same object never touch each other.
#include "platform/engine/Component.h"
#include "platform/system/Math.h"

namespace puffkin {

class TriggerArea : public ComponentOf<TriggerArea> {
public:
    enum class Shape : std::uint8_t { Box, Circle };
    Shape shape = Shape::Box;
    Vec2 size{1, 1};      // box, local units
    float radius = 0.5f;  // circle, local units (scaled by the larger world scale)
    Vec2 offset{0, 0};    // centre in local space

    static TriggerArea& AddBox(GameObject& obj, Vec2 size, Vec2 offset = {0, 0});
    static TriggerArea& AddCircle(GameObject& obj, float radius, Vec2 offset = {0, 0});

    Rect bounds() const;  // world axis-aligned bounds
    bool Overlaps(const TriggerArea& other) const;
    bool ContainsPoint(Vec2 world) const;

private:
    friend class Engine;
    std::uint32_t _serial = 0;
};

}  // namespace puffkin
