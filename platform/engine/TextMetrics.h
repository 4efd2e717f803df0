#pragma once
// How wide a line of text is drawn: the advance widths of the UI font (DejaVu Sans, the one every
// backend draws with), as fractions of its line height. Layout code fits, wraps and checks text
// with these instead of guessing, so a label measured here is the label a player sees.
#include <string>
#include <string_view>

#include "platform/system/Math.h"

namespace puffkin {

// Width of one line (no line breaks) at the given line height, in the same units.
float TextLineWidth(std::string_view line, float lineHeight);
// Width of the widest line and the height of all lines ('\n' separates them).
Vec2 TextExtent(std::string_view text, float lineHeight);
// Breaks text at spaces so that no line is wider than maxWidth (a single word wider than that
// keeps a line of its own). Existing line breaks are kept.
std::string WrapText(std::string_view text, float lineHeight, float maxWidth);
// The text cut at a word or letter and ended with an ellipsis so that it fits maxWidth; the text
// itself when it fits.
std::string EllipsizeText(std::string_view text, float lineHeight, float maxWidth);
// The largest line height up to `wanted` at which text fits maxWidth on one line, but no smaller
// than `minimum`.
float FittingLineHeight(std::string_view text, float wanted, float minimum, float maxWidth);

}  // namespace puffkin
