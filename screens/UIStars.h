#pragma once
// The stars of one difficulty: three in the row and the same three on the difficulty's button.
#include "platform/engine/Component.h"

namespace puffkin {

class Image;

class UIStars : public ComponentOf<UIStars> {
public:
    static constexpr float kLitAlpha = 1.0f;
    static constexpr float kUnlitAlpha = 0.25f;

    // Scene references (any may be missing).
    Image* _starInCell1 = nullptr;
    Image* _starInCell2 = nullptr;
    Image* _starInCell3 = nullptr;
    Image* _starInButton1 = nullptr;
    Image* _starInButton2 = nullptr;
    Image* _starInButton3 = nullptr;

    // Star k is lit when stars >= k.
    void SetupStars(int stars);
    static void SetStarAlpha(Image* star, float alpha);

    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
