/*
 * Rewrites the start tag of an SVG's root element as plain text so that it carries a given size.
 * The root is found first, then its attributes are walked while those to keep are collected, and
 * the result is joined from the text before them, the new attributes, the kept ones and the
 * untouched remainder. A tag the walk cannot follow gives an empty string.
 */
#include "platform/sdl/SvgSizing.h"

#include <cctype>

namespace puffkin {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':' || c == '.';
}

// Start of the root element's name "<svg" (possibly "<svg:svg"), or npos.
std::size_t FindRoot(std::string_view s) {
    std::size_t at = 0;
    while ((at = s.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = s.substr(at + 1);
        if (rest.starts_with("?") || rest.starts_with("!")) {  // declaration, comment, doctype
            // A comment may hold '>' or whole tags, so it ends only at "-->". Going on one past
            // the match leaves "->", which the next search for '<' skips.
            const std::size_t end = rest.starts_with("!--") ? s.find("-->", at) : s.find('>', at);
            if (end == std::string_view::npos) return std::string_view::npos;
            at = end + 1;
            continue;
        }
        std::size_t n = 0;
        while (n < rest.size() && IsNameChar(rest[n])) ++n;
        const std::string_view name = rest.substr(0, n);
        if (name == "svg" || name.ends_with(":svg")) return at;
        return std::string_view::npos;  // the first element is not an svg
    }
    return std::string_view::npos;
}

}  // namespace

std::string SvgSizedTo(std::string_view svg, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t root = FindRoot(svg);
    if (root == std::string_view::npos) return {};
    std::size_t i = root + 1;
    while (i < svg.size() && IsNameChar(svg[i])) ++i;
    const std::size_t nameEnd = i;

    // Walk the attributes, keeping all but the three that are replaced.
    std::string kept;
    bool viewBox = false;
    for (;;) {
        // Taken before the spaces, so a kept attribute brings its own separator: with width="9"
        // viewBox="0 0 5 5" the width is dropped and the viewBox follows the new attributes,
        // leading space included.
        const std::size_t spaceStart = i;
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size()) return {};
        if (svg[i] == '>' || svg[i] == '/') break;
        const std::size_t nameStart = i;
        while (i < svg.size() && IsNameChar(svg[i])) ++i;
        const std::string_view attr = svg.substr(nameStart, i - nameStart);
        if (attr.empty()) return {};
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size() || svg[i] != '=') return {};
        ++i;
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size() || (svg[i] != '"' && svg[i] != '\'')) return {};
        // The value ends at the same kind of quote that opened it, so a '>' inside does not end
        // the tag.
        const std::size_t close = svg.find(svg[i], i + 1);
        if (close == std::string_view::npos) return {};
        i = close + 1;
        if (attr == "viewBox") viewBox = true;
        if (attr == "width" || attr == "height" || attr == "preserveAspectRatio") continue;
        kept.append(svg.substr(spaceStart, i - spaceStart));
    }
    if (!viewBox) return {};

    std::string out;
    out.reserve(svg.size() + 64);
    out.append(svg.substr(0, nameEnd));
    out.append(" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
               "\" preserveAspectRatio=\"none\"");
    out.append(kept);
    // Starts at the '>' or '/' that stopped the walk, so a self-closing root stays one.
    out.append(svg.substr(i));
    return out;
}

}  // namespace puffkin
