#pragma once
// Fits a background picture to the screen once, when it starts: scaled to a fraction of the screen
// height, at least as wide as the screen, its left edge on the screen's left edge and its bottom (or
// top) edge on the screen's bottom (or top) edge.
#include "platform/engine/Component.h"

namespace puffkin {

class Sprite;

class PlaneFitter : public ComponentOf<PlaneFitter> {
public:
    Sprite* _spriteRenderer = nullptr;
    bool _keepAspectRatio = true;
    float _relativeHeight = 1.0f;  // wanted height, fraction of the screen height
    bool _snapToTop = false;       // align to the top edge instead of the bottom edge

    void Start() override;
    void RemapReferences(const CloneMap& map) override;
    // What Start does; also for a refit after the screen changed.
    void Fit();
};

}  // namespace puffkin
