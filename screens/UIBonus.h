#pragma once
// One slot of the in-game bonus row: unlit until the avatar picks a bonus.
#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class Image;
class LayoutRect;

class UIBonus : public ComponentOf<UIBonus> {
public:
    static constexpr float kUncollectedAlpha = 0.25f;

    // Scene references.
    Image* _image = nullptr;
    LayoutRect* _rectTransform = nullptr;

    // Unlit, placed side by side from the row's anchor: slot n is centred (n + 0.5) widths in.
    void Setup(int slotPosition);
    void Collect();
    bool isCollected() const { return _run.isCollected; }
    void SetAlpha(float alpha);  // the image's opacity
    float alpha() const;

    void RemapReferences(const CloneMap& map) override;

private:
    // A copy starts uncollected.
    struct Run {
        bool isCollected = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
