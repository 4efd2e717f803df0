#pragma once
// The SVG reader keeps a picture's own aspect when asked for a size, so a sprite drawn wider than
// its art came out narrow and was stretched on every frame (blurred, and slow in software). This
// gives the picture the asked size as its own, stretched as drawn, so it is rasterised once at
// exactly the pixels it covers.
#include <string>
#include <string_view>

namespace puffkin {

// The document with its root element sized width x height and preserveAspectRatio="none"
// (its viewBox then fills that box). Empty when there is no root <svg> element with a viewBox,
// which the reader could not stretch.
std::string SvgSizedTo(std::string_view svg, int width, int height);

}  // namespace puffkin
