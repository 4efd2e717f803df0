/*
 * Shows a star count through opacity, giving the row and the button the same three values.
 */
#include "screens/UIStars.h"

#include "platform/engine/Renderer.h"

namespace puffkin {

void UIStars::SetupStars(int stars) {
    Image* cell[3] = {_starInCell1, _starInCell2, _starInCell3};
    Image* button[3] = {_starInButton1, _starInButton2, _starInButton3};
    for (int k = 1; k <= 3; ++k) {
        // A count of 2 gives 1, 1 and 0.25; zero or less dims all three, and anything above 3
        // lights them all.
        const float a = stars >= k ? kLitAlpha : kUnlitAlpha;
        SetStarAlpha(cell[k - 1], a);
        SetStarAlpha(button[k - 1], a);
    }
}

void UIStars::SetStarAlpha(Image* star, float alpha) {
    if (star) star->SetAlpha(alpha);
}

void UIStars::RemapReferences(const CloneMap& map) {
    map.Remap(_starInCell1);
    map.Remap(_starInCell2);
    map.Remap(_starInCell3);
    map.Remap(_starInButton1);
    map.Remap(_starInButton2);
    map.Remap(_starInButton3);
}

}  // namespace puffkin
