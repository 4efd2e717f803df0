#pragma once
// SDL objects the tests create, each owned by a unique_ptr that frees it however the test ends.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>

namespace puffkin::sdltest {

struct FreeSurface {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct CloseFont {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;
using Font = std::unique_ptr<TTF_Font, CloseFont>;

// A picture file read back as 32-bit ARGB pixels; null when it cannot be read (IMG_GetError says why).
inline Surface LoadArgb(const std::string& path) {
    const Surface raw(IMG_Load(path.c_str()));
    if (!raw) return nullptr;
    return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

inline Uint32 PixelAt(const SDL_Surface& s, int x, int y) {
    return static_cast<const Uint32*>(s.pixels)[y * (s.pitch / 4) + x];
}

}  // namespace puffkin::sdltest
