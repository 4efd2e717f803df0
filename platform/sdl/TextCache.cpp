/*
 * Renders UI text to white textures with SDL_ttf and keeps fonts and textures for reuse. A caller
 * turns a line height into a point size with PointsFor, then asks Text for the texture; both get
 * their fonts from Font, which opens a size on first use. Frames are counted so that EndFrame can
 * drop texts that went unused.
 */
#include "platform/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/CacheLimits.h"

namespace puffkin {

TextCache::TextCache(SDL_Renderer* renderer, std::string fontPath)
    : _renderer(renderer), _fontPath(std::move(fontPath)) {}

void TextCache::SetFontPath(std::string fontPath) {
    _fontPath = std::move(fontPath);
    _fontBroken = false;
    _pointsPerPixel = 0;
    _texts.clear();  // before the fonts they were made with
    _fonts.clear();
}

TTF_Font* TextCache::Font(int points) {
    if (_fontBroken) return nullptr;
    if (auto it = _fonts.find(points); it != _fonts.end()) return it->second.get();
    FontPtr f(TTF_OpenFont(_fontPath.c_str(), points));
    if (!f) {
        _missing.Report("font", _fontPath.empty() ? std::string("(no DejaVu Sans found)") : _fontPath, TTF_GetError());
        // One failed open stops the tries at every size, so a missing font costs no file access
        // per frame; SetFontPath clears this.
        _fontBroken = true;
        return nullptr;
    }
#if SDL_TTF_VERSION_ATLEAST(2, 20, 0)
    TTF_SetFontWrappedAlign(f.get(), TTF_WRAPPED_ALIGN_CENTER);  // lines of a wrapped label centred
#endif
    return _fonts.emplace(points, std::move(f)).first->second.get();
}

int TextCache::PointsFor(float px) {
    if (_pointsPerPixel == 0) {
        TTF_Font* probe = Font(100);
        if (!probe) return 0;
        _pointsPerPixel = 100.0f / float(std::max(1, TTF_FontHeight(probe)));
    }
    // A font 125 pixels high at 100 points gives a ratio of 0.8, so 20 pixels become 16 points.
    return std::clamp(int(std::lround(px * _pointsPerPixel)), 4, 400);
}

const TextTexture* TextCache::Text(const std::string& text, int points) {
    _key.assign(std::to_string(points)).append("#").append(text);
    if (auto it = _texts.find(_key); it != _texts.end()) {
        it->second.lastUsed = _frame;
        return it->second.texture ? &it->second : nullptr;
    }
    TTF_Font* font = Font(points);
    if (!font) return nullptr;
    TextTexture entry;
    entry.lastUsed = _frame;
    // Wrapping at width 0 breaks lines at '\n' only.
    if (const SurfacePtr s{TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0)}) {
        entry.texture = TextureFromSurface(_renderer, s.get(), _format);
        entry.w = s->w;
        entry.h = s->h;
        if (entry.texture) SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
    }
    // A failed render is kept too, with a null texture, so it is not tried again on every frame.
    // The map's elements do not move when it grows, so the pointer holds until EndFrame or
    // SetFontPath drops the entry.
    const TextTexture& kept = _texts.emplace(_key, std::move(entry)).first->second;
    return kept.texture ? &kept : nullptr;
}

void TextCache::EndFrame() {
    if (_texts.size() <= kCacheSoftLimit) return;
    // Recently used texts stay, so the count can remain above the limit.
    std::erase_if(_texts, [&](const auto& entry) { return entry.second.lastUsed + kCacheKeepFrames < _frame; });
}

}  // namespace puffkin
