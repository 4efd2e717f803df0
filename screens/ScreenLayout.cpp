#include "screens/ScreenLayout.h"

#include <algorithm>

namespace puffkin {

namespace {
constexpr float kEdge = 0.3f;       // margin of widgets at the screen's edge
constexpr float kAvatarGap = 0.2f;  // between the Puffkin's spines and a widget
}  // namespace

ScreenLayout ScreenLayout::For(Vec2 worldSize) {
    ScreenLayout l;
    l.size = worldSize;
    l.narrow = worldSize.x < kNarrowWidth;
    if (l.narrow) {
        l.widgetScale = std::clamp(worldSize.x / 10.5f, 0.55f, 1.0f);
        // The logo and the Puffkin in the upper third leave the lower half to the song table.
        l.avatarShift = 0.28f;
        l.menuShift = 0;
    } else {
        l.menuShift = -worldSize.x / 4;  // the left half of the screen
    }
    return l;
}

// The inflated body is 0.2 H tall; with its spines and fin the fish is 0.3 H wide.
float ScreenLayout::AvatarHalfWidth() const { return 0.155f * size.y; }

float ScreenLayout::AvatarColumnRight() const { return -size.x / 4 + AvatarHalfWidth() + kAvatarGap; }

float ScreenLayout::EndOfLevelRoom() const { return size.x / 2 - kEdge - AvatarColumnRight(); }

float ScreenLayout::EndOfLevelCentre(float halfWidth) const {
    const float right = size.x / 2 - kEdge - halfWidth;
    return std::min(std::max(0.0f, AvatarColumnRight() + halfWidth), std::max(right, AvatarColumnRight() + halfWidth));
}

Rect ScreenLayout::TableRect() const {
    const float W = size.x, H = size.y;
    // Narrow: below the logo's subtitle and the row of menu buttons.
    if (narrow) return {-W / 2 + 0.2f, -H / 2 + 0.3f, W / 2 - 0.2f, MenuButtonsY() - 0.55f};
    return {0.4f, -H / 2 + 0.5f, W / 2 - 0.4f, H / 2 - 0.5f};
}

float ScreenLayout::MenuButtonsY() const { return size.y * avatarShift - 1.9f; }

float ScreenLayout::LogoMaxWidth() const { return (narrow ? size.x : size.x / 2) - 2 * kLogoMargin; }

}  // namespace puffkin
