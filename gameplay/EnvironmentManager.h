#pragma once
// The decoration line: fills the screen with copies of the decoration templates at a fixed spacing
// when it starts, then adds one on the right whenever the newest has entered the screen. Each
// template is used once per cycle before any repeats.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class EnvironmentObject;

class EnvironmentManager : public ComponentOf<EnvironmentManager> {
public:
    float _speedCoeficient = 1.0f;
    float _objectDistance = 3.0f;  // world units between consecutive decorations
    float _relativeShift = 0.0f;   // height of the line above the screen bottom, fraction of H
    std::vector<EnvironmentObject*> _templates;

    // Copies a template (chosen as described in the class comment) with its bottom on position;
    // null when there are no templates.
    EnvironmentObject* FireNewObjectAtPosition(Vec2 position);

    // The newest decoration while it lives, else null.
    EnvironmentObject* lastFiredObject() const;
    float absolutYPosition() const { return _run.absolutYPosition; }
    const std::vector<bool>& used() const { return _run.used; }

    void Start() override;
    void Update() override;

private:
    struct Run {
        std::vector<bool> used;
        EnvironmentObject* lastFiredObject = nullptr;
        ObjectId lastFiredId = 0;  // the pointer is only followed while this object lives
        float absolutYPosition = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
