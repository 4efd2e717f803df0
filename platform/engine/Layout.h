#pragma once
// Layout: rectangles anchored inside their parent's (or the screen's), and the areas that clip what
// is drawn and touched below them.
#include "platform/engine/Component.h"
#include "platform/system/Math.h"

namespace puffkin {

// A rectangle laid out inside its parent's rectangle (the nearest ancestor LayoutRect, or the
// camera's visible rectangle for a top-level one, i.e. the canvas). Corners: anchorMin/anchorMax
// are fractions of the parent rectangle, offsetMin/offsetMax world units added to them. With equal
// anchors the rectangle has a fixed size (offsetMax - offsetMin) and sits at the anchor point.
// Apply() moves the object to the rectangle's centre; it runs on Awake, from the two setters and
// again whenever the window size changes, so panels follow the screen (after changing the fields
// directly, call Apply()). Between layouts the object may move freely
// (tweens slide panels); children follow through the transform hierarchy.
class LayoutRect : public ComponentOf<LayoutRect> {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 offsetMin{-0.5f, -0.5f}, offsetMax{0.5f, 0.5f};
    // false: a new window size leaves this object where it is, for an owner that places it
    // itself (a panel parked off screen or in the middle of a slide); Apply() still works.
    bool followsResize = true;

    // Anchor both corners at one point of the parent with a fixed size, offset from that point.
    void SetAnchored(Vec2 anchor, Vec2 size, Vec2 offset = {0, 0});
    // Stretch over the parent with margins (world units) on each side.
    void SetStretch(float left, float bottom, float right, float top);

    Rect ParentRect() const;       // the parent's current rectangle in world units
    Rect LayoutRectWorld() const;  // where the layout puts this rectangle
    Vec2 size() const;             // laid-out size
    Rect rect() const;             // current rectangle: laid-out size around the current position
    void Apply();

    void Awake() override { Apply(); }
};

// Clips what its object and everything below it draw, and where their buttons take touches, to a
// rectangle: the LayoutRect on the object when there is one, else `size` around the object's
// position. Nested areas intersect. A scroll list is one, with its viewport as the rectangle, so
// that rows half inside the viewport end at its edge.
class ClipArea : public ComponentOf<ClipArea> {
public:
    Vec2 size{1, 1};           // world units, used when the object has no LayoutRect
    bool clipsContent = true;  // false: draws and touches pass unclipped

    virtual Rect ClipRect() const;
};

// The intersection of the active clip areas on o and its ancestors; false when there is none.
bool ClipRectOf(const GameObject& o, Rect& out);

}  // namespace puffkin
