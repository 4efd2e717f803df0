#pragma once
// Where the screens put their widgets for a given screen size: one place for the choices that
// depend on the screen's shape. The fractions of W and H of the wide layout hold from 4:3 to
// 21:9; a screen narrower than kNarrowWidth (a window taller than wide) gets a second layout: the
// logo and the Puffkin stay centred and move up, the song table takes the lower part, and the
// widgets shrink with the width.
#include "platform/system/Math.h"

namespace puffkin {

struct ScreenLayout {
    // Smallest line height of any text, in world units: 12 px on a phone held sideways (390 CSS
    // pixels tall), and the same share of the screen everywhere else.
    static constexpr float kMinText = 0.31f;
    // Screens narrower than this (world units, 10 tall) use the narrow layout.
    static constexpr float kNarrowWidth = 11.0f;
    // Keeps the logo off the screen's edge.
    static constexpr float kLogoMargin = 0.45f;

    Vec2 size;  // W, H
    bool narrow = false;
    float widgetScale = 1;      // buttons, banners and panels: 1 on wide screens, smaller when narrow
    float avatarShift = 0.15f;  // the Puffkin's start height as a fraction of H (its menu and play height)
    float menuShift = 0;        // the Puffkin's and the logo's move in x from the title to the menu

    static ScreenLayout For(Vec2 worldSize);

    // Half the width of the inflated Puffkin with its spines, and the column it swims in during a
    // level (x from, x to): banners and buttons shown after a level keep out of it.
    float AvatarHalfWidth() const;
    float AvatarColumnRight() const;
    // Centre x for a group of widgets `halfWidth` wide shown after a level: the middle of the
    // screen when that clears the Puffkin, else moved right as far as needed (and possible).
    float EndOfLevelCentre(float halfWidth) const;
    // Room for such a group: from the Puffkin's column to the right margin.
    float EndOfLevelRoom() const;
    // The level table's rectangle (world units).
    Rect TableRect() const;
    // Narrow: the height of the row of menu buttons, under the logo.
    float MenuButtonsY() const;
    // Widest a logo may be, centred where the menu shows it.
    float LogoMaxWidth() const;
};

}  // namespace puffkin
