/*
 * Stores a changed height hint or spacer setting before telling the owning list, which may lay out
 * again inside the call; equal values notify nobody.
 */
#include "platform/ui/ScrollRows.h"

namespace puffkin {

void LayoutElement::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_owner.list) _owner.list->OnElementChanged();
}

void ScrollSpacer::SetActive(bool on) {
    if (on == _active) return;
    _active = on;
    if (_owner.list) _owner.list->OnElementChanged();
}

void ScrollSpacer::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_owner.list) _owner.list->OnElementChanged();
}

}  // namespace puffkin
