#pragma once
// Screen widgets: buttons, on the layout rectangles (platform/engine/Layout.h) they sit in.
#include "platform/engine/Component.h"
#include "platform/engine/Layout.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

// A clickable widget. The hit area is, in order of preference: the LayoutRect on the object, the
// bounds of a picture (Renderer) on it, or hitSize around the object's position. A click is a press
// and release of the pointer both inside the same button; disabled or inactive buttons take none.
class Button : public ComponentOf<Button> {
public:
    FreshOnCopy<Event<>> onClick;  // a copy has no listeners
    bool interactable = true;
    Vec2 hitSize{1, 1};
    bool screenSpace = true;  // hit-tested against the unrotated view (as UI is drawn)

    Rect HitRect() const;
    // Inside the hit rectangle and inside every clip area above the button.
    bool HitTest(Vec2 world) const;
    // What a click does; also for keyboard activation and tests.
    void Click();
};

}  // namespace puffkin
