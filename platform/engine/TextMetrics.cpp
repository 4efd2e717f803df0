#include "platform/engine/TextMetrics.h"

#include <algorithm>
#include <cstdint>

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
constexpr Wide kOthers[] = {
    {0xe0, 0.5262f}, {0xe7, 0.4721f},   {0xe8, 0.5279f},   {0xe9, 0.5279f},   {0xea, 0.5279f},   {0xf4, 0.5253f},
    {0xfc, 0.5442f}, {0x2013, 0.4292f}, {0x2014, 0.8584f}, {0x2019, 0.2730f}, {0x2026, 0.8584f}, {0x266a, 0.5476f},
};
constexpr float kUnknown = 0.6f;  // wider than most letters: an unlisted one is not underestimated

float Advance(char32_t c) {
    if (c >= 32 && c < 127) return kAscii[c - 32];
    for (const Wide& w : kOthers)
        if (w.code == c) return w.advance;
    return kUnknown;
}

// Next code point of UTF-8 text from i; a broken sequence reads as one unknown character.
char32_t Next(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = b & (0x3F >> more);
    for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more)
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return more == 0 ? c : char32_t(0xFFFD);
}

}  // namespace

float TextLineWidth(std::string_view line, float lineHeight) {
    float w = 0;
    for (std::size_t i = 0; i < line.size();) w += Advance(Next(line, i));
    return w * lineHeight;
}

Vec2 TextExtent(std::string_view text, float lineHeight) {
    if (text.empty()) return {0, 0};
    float widest = 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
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
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view para = text.substr(start, end - start);
        std::string line;
        std::size_t w = 0;
        while (w < para.size()) {
            const std::size_t space = std::min(para.find(' ', w), para.size());
            std::string_view word = para.substr(w, space - w);
            const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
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
    const float lines = TextExtent(greedy, lineHeight).y;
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
    const float room = maxWidth - TextLineWidth(dots, lineHeight);
    std::size_t end = 0, i = 0;
    float w = 0;
    while (i < text.size()) {
        std::size_t next = i;
        const float a = Advance(Next(text, next)) * lineHeight;
        if (w + a > room) break;
        w += a;
        i = next;
        end = i;
    }
    std::string out(text.substr(0, end));
    while (!out.empty() && (out.back() == ' ' || out.back() == ',')) out.pop_back();
    return out + std::string(dots);
}

float FittingLineHeight(std::string_view text, float wanted, float minimum, float maxWidth) {
    const float perUnit = TextExtent(text, 1.0f).x;
    if (perUnit <= 0) return wanted;
    return std::clamp(maxWidth / perUnit, minimum, wanted);
}

}  // namespace puffkin
