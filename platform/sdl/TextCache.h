#pragma once
// Text drawn with the UI font: one font per point size, and each text rendered once per size and
// kept as a white texture (tinted when drawn), dropped when unused for a while once there are many.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/sdl/MissingFiles.h"
#include "platform/sdl/SdlResources.h"

namespace puffkin {

struct TextTexture {
    TexturePtr texture;  // null: the text could not be rendered
    int w = 0, h = 0;
    std::uint64_t lastUsed = 0;
};

class TextCache {
public:
    // fontPath empty: no font was found; texts are then not rendered (callers draw a stand-in).
    TextCache(SDL_Renderer* renderer, std::string fontPath);
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    void BeginFrame() { ++_frame; }
    void EndFrame();

    // Point size that gives a line height of `px` pixels; 0 without a font.
    int PointsFor(float px);
    // The text rendered at that size; null when it cannot be (no font). '\n' breaks lines.
    const TextTexture* Text(const std::string& text, int points);

    std::size_t Count() const { return _texts.size(); }
    // Draws with another font from now on (a browser's font with more scripts, fetched after the
    // first frame); every text is rendered anew with it.
    void SetFontPath(std::string fontPath);
    // The pixel format textures are made in (0: the text's own): the one drawn into.
    void SetTextureFormat(std::uint32_t format) { _format = format; }

private:
    TTF_Font* Font(int points);

    SDL_Renderer* _renderer;
    std::string _fontPath;
    bool _fontBroken = false;
    std::uint32_t _format = 0;
    float _pointsPerPixel = 0;  // font point size per pixel of line height
    MissingFiles _missing;
    std::unordered_map<int, FontPtr> _fonts;              // by point size
    std::unordered_map<std::string, TextTexture> _texts;  // "pt#text"
    std::string _key;                                     // reused lookup key, so steady frames do not allocate
    std::uint64_t _frame = 0;
};

}  // namespace puffkin
