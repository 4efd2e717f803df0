#pragma once
// Removes its object a fixed time after the object starts. The lifetime is shared by every
// instance and read once, when the object starts.
#include "platform/engine/Component.h"

namespace puffkin {

class AutoDestroy : public ComponentOf<AutoDestroy> {
public:
    static inline float Lifetime = 1.0f;  // seconds

    void Start() override;
    void DelayedDestroy();
};

}  // namespace puffkin
