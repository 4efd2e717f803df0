/*
 * Measures text from fixed advance tables and uses those widths to wrap, shorten or shrink it.
 * Next decodes one UTF-8 character, Advance gives its width as a fraction of the line height, and
 * TextLineWidth adds these up without kerning. The wrapping and fitting functions all rest on that
 * sum, so a change to a table entry shifts line breaks and label sizes alike. No state is kept
 * between calls.
 */
#include "platform/engine/TextMetrics.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace puffkin {

namespace {

// Advance of the printable ASCII characters 32..126, per line height of DejaVu Sans.
constexpr float kAscii[95] = {
    0.2730f, 0.3442f, 0.3948f, 0.7193f, 0.5459f, 0.8155f, 0.6695f, 0.2361f, 0.3348f, 0.3348f, 0.4292f, 0.7193f,
    0.2730f, 0.3099f, 0.2730f, 0.2893f, 0.5459f, 0.5459f, 0.5459f, 0.5459f, 0.5459f, 0.5459f, 0.5459f, 0.5459f,
    0.5459f, 0.5459f, 0.2893f, 0.2893f, 0.7193f, 0.7193f, 0.7193f, 0.4558f, 0.8584f, 0.5871f, 0.5888f, 0.5991f,
    0.6609f, 0.5425f, 0.4936f, 0.6652f, 0.6455f, 0.2532f, 0.2532f, 0.5631f, 0.4781f, 0.7408f, 0.6421f, 0.6755f,
    0.5176f, 0.6755f, 0.5966f, 0.5451f, 0.5245f, 0.6283f, 0.5871f, 0.8489f, 0.5880f, 0.5245f, 0.5880f, 0.3348f,
    0.2893f, 0.3348f, 0.7193f, 0.4292f, 0.4292f, 0.5262f, 0.5451f, 0.4721f, 0.5451f, 0.5279f, 0.3021f, 0.5451f,
    0.5442f, 0.2386f, 0.2386f, 0.4970f, 0.2386f, 0.8361f, 0.5442f, 0.5253f, 0.5451f, 0.5451f, 0.3528f, 0.4472f,
    0.3365f, 0.5442f, 0.5082f, 0.7021f, 0.5082f, 0.5082f, 0.4506f, 0.5459f, 0.2893f, 0.5459f, 0.7193f,
};

struct Wide {
    char32_t code;
    float advance;
};
// A new entry must go in at its place by code: Advance searches by halving, and an entry out of
// order can be missed and measured as kUnknown.
constexpr Wide kOthers[] = {
    {0xa1, 0.3444f},   {0xa2, 0.5466f},   {0xa3, 0.5466f},   {0xa4, 0.5466f},   {0xa5, 0.5466f},   {0xa6, 0.2894f},
    {0xa7, 0.4295f},   {0xa8, 0.4295f},   {0xa9, 0.8591f},   {0xaa, 0.4048f},   {0xab, 0.5256f},   {0xac, 0.7198f},
    {0xae, 0.8591f},   {0xaf, 0.4295f},   {0xb0, 0.4295f},   {0xb1, 0.7198f},   {0xb2, 0.3444f},   {0xb3, 0.3444f},
    {0xb4, 0.4295f},   {0xb5, 0.5466f},   {0xb6, 0.5466f},   {0xb7, 0.2731f},   {0xb8, 0.4295f},   {0xb9, 0.3444f},
    {0xba, 0.4048f},   {0xbb, 0.5256f},   {0xbc, 0.8326f},   {0xbd, 0.8326f},   {0xbe, 0.8326f},   {0xbf, 0.4560f},
    {0xc0, 0.5877f},   {0xc1, 0.5877f},   {0xc2, 0.5877f},   {0xc3, 0.5877f},   {0xc4, 0.5877f},   {0xc5, 0.5877f},
    {0xc6, 0.8368f},   {0xc7, 0.5998f},   {0xc8, 0.5428f},   {0xc9, 0.5428f},   {0xca, 0.5428f},   {0xcb, 0.5428f},
    {0xcc, 0.2534f},   {0xcd, 0.2534f},   {0xce, 0.2534f},   {0xcf, 0.2534f},   {0xd0, 0.6657f},   {0xd1, 0.6426f},
    {0xd2, 0.6762f},   {0xd3, 0.6762f},   {0xd4, 0.6762f},   {0xd5, 0.6762f},   {0xd6, 0.6762f},   {0xd8, 0.6762f},
    {0xd9, 0.6288f},   {0xda, 0.6288f},   {0xdb, 0.6288f},   {0xdc, 0.6288f},   {0xdd, 0.5247f},   {0xde, 0.5197f},
    {0xdf, 0.5411f},   {0xe0, 0.5262f},   {0xe1, 0.5264f},   {0xe2, 0.5264f},   {0xe3, 0.5264f},   {0xe4, 0.5264f},
    {0xe5, 0.5264f},   {0xe6, 0.8435f},   {0xe7, 0.4721f},   {0xe8, 0.5279f},   {0xe9, 0.5279f},   {0xea, 0.5279f},
    {0xeb, 0.5285f},   {0xec, 0.2387f},   {0xed, 0.2387f},   {0xee, 0.2387f},   {0xef, 0.2387f},   {0xf0, 0.5256f},
    {0xf1, 0.5445f},   {0xf2, 0.5256f},   {0xf3, 0.5256f},   {0xf4, 0.5253f},   {0xf5, 0.5256f},   {0xf6, 0.5256f},
    {0xf8, 0.5256f},   {0xf9, 0.5445f},   {0xfa, 0.5445f},   {0xfb, 0.5445f},   {0xfc, 0.5442f},   {0xfd, 0.5084f},
    {0xfe, 0.5453f},   {0xff, 0.5084f},   {0x152, 0.9190f},  {0x153, 0.8788f},  {0x2013, 0.4292f}, {0x2014, 0.8584f},
    {0x2018, 0.2731f}, {0x2019, 0.2730f}, {0x201c, 0.4451f}, {0x201d, 0.4451f}, {0x201e, 0.4451f}, {0x2026, 0.8584f},
    {0x2039, 0.3435f}, {0x203a, 0.3435f}, {0x266a, 0.5476f},
};
constexpr float kUnknown = 0.6f;  // wider than most letters: an unlisted one is not underestimated

float Advance(char32_t c) {
    // 'A' is 65, so it reads index 33, 0.5871. Control characters, '\n' among them, fall through
    // to kUnknown, so callers split lines first.
    if (c >= 32 && c < 127) return kAscii[c - 32];
    // Sorted by code: the letters of the game's languages are looked up as fast as ASCII.
    const Wide* w = std::lower_bound(std::begin(kOthers), std::end(kOthers), c,
                                     [](const Wide& a, char32_t code) { return a.code < code; });
    if (w != std::end(kOthers) && w->code == c) return w->advance;
    return kUnknown;
}

// Next code point of UTF-8 text from i; a broken sequence reads as one unknown character.
char32_t Next(std::string_view s, std::size_t& i) {
    // Needs i < s.size(). At least one byte is consumed per call, which is what lets the callers'
    // loops end.
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask strips the length bits of the lead byte. For 0xC3 0xA9, more is 1 and the mask
    // 0x1F, leaving 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x3F >> more);
    for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more)
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    // A sequence cut short leaves more above 0. Its replacement code is not in the table and so
    // gets kUnknown, and i rests on the byte that broke it, to be read afresh.
    return more == 0 ? c : char32_t(0xFFFD);
}

}  // namespace

float TextLineWidth(std::string_view line, float lineHeight) {
    float w = 0;
    for (std::size_t i = 0; i < line.size();) w += Advance(Next(line, i));
    return w * lineHeight;
}

// Empty text has no height at all, but a trailing '\n' counts as a further line: "a\n" is two
// lines high.
Vec2 TextExtent(std::string_view text, float lineHeight) {
    if (text.empty()) return {0, 0};
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos; the huge length that results is cut by substr to what is
        // left.
        widest = std::max(widest, TextLineWidth(text.substr(start, end - start), lineHeight));
        ++lines;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {widest, float(lines) * lineHeight};
}

namespace {
std::string GreedyWrap(std::string_view text, float lineHeight, float maxWidth) {
    std::string out;
    std::size_t start = 0;
    // The bound includes text.size() so that a trailing '\n' still leads to a last, empty
    // paragraph.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view para = text.substr(start, end - start);
        std::string line;
        std::size_t w = 0;
        while (w < para.size()) {
            const std::size_t space = std::min(para.find(' ', w), para.size());
            std::string_view word = para.substr(w, space - w);
            const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The first word of a line is taken whatever its width; without the empty() test an
            // overlong word would put a blank line before itself.
            if (!line.empty() && TextLineWidth(candidate, lineHeight) > maxWidth) {
                out += line;
                out += '\n';
                line = std::string(word);
            } else {
                line = candidate;
            }
            w = space + 1;
        }
        out += line;
        if (end >= text.size()) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string WrapText(std::string_view text, float lineHeight, float maxWidth) {
    // As few lines as the width allows, then as even as they can be: the narrowest width that
    // still needs no more lines, so no word is left alone on the last one.
    const std::string greedy = GreedyWrap(text, lineHeight, maxWidth);
    // This is a height, not a count, but both sides of the comparison below use the same
    // lineHeight, so equal heights mean equal line counts.
    const float lines = TextExtent(greedy, lineHeight).y;
    // hi is at each step a width known to need no more lines, and lo one that is too narrow or the
    // untested 0. Twenty halvings bring a maxWidth of 8 to within about 0.00001, and the final
    // wrap uses hi because only that side is known to hold.
    float lo = 0, hi = maxWidth;
    for (int i = 0; i < 20; ++i) {
        const float mid = (lo + hi) / 2;
        if (TextExtent(GreedyWrap(text, lineHeight, mid), lineHeight).y <= lines) hi = mid;
        else lo = mid;
    }
    return GreedyWrap(text, lineHeight, hi);
}

std::string EllipsizeText(std::string_view text, float lineHeight, float maxWidth) {
    if (TextLineWidth(text, lineHeight) <= maxWidth) return std::string(text);
    const std::string_view dots = "\u2026";
    // At line height 1 and maxWidth 3, the ellipsis takes 0.8584 and leaves 2.1416. Of "aaaaaa",
    // at 0.5262 each, four letters fit (2.1048). If room is negative no letter fits, and the
    // ellipsis is returned alone even where it is wider than maxWidth.
    const float room = maxWidth - TextLineWidth(dots, lineHeight);
    std::size_t end = 0, i = 0;
    float w = 0;
    while (i < text.size()) {
        // Decoding moves a copy of i, so a character that does not fit stays out whole and the cut
        // never splits its bytes.
        std::size_t next = i;
        const float a = Advance(Next(text, next)) * lineHeight;
        if (w + a > room) break;
        w += a;
        i = next;
        end = i;
    }
    // Trailing spaces and commas go, so "one, " becomes "one" before the ellipsis.
    std::string out(text.substr(0, end));
    while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
    return out + std::string(dots);
}

// Measures at line height 1 and divides: 8 units of width into a maxWidth of 4 gives 0.5, then
// limited to the range. When minimum wins, the text is still too wide. minimum must not exceed
// wanted, as std::clamp requires.
float FittingLineHeight(std::string_view text, float wanted, float minimum, float maxWidth) {
    const float perUnit = TextExtent(text, 1.0f).x;
    // Empty text has no width to divide by.
    if (perUnit <= 0) return wanted;
    return std::clamp(maxWidth / perUnit, minimum, wanted);
}

}  // namespace puffkin
