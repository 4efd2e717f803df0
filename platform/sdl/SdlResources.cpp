#include "platform/sdl/SdlResources.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace puffkin {

void SdlDeleter::operator()(SDL_Window* p) const noexcept { SDL_DestroyWindow(p); }
void SdlDeleter::operator()(SDL_Renderer* p) const noexcept { SDL_DestroyRenderer(p); }
void SdlDeleter::operator()(SDL_Texture* p) const noexcept { SDL_DestroyTexture(p); }
void SdlDeleter::operator()(SDL_Surface* p) const noexcept { SDL_FreeSurface(p); }
void SdlDeleter::operator()(TTF_Font* p) const noexcept { TTF_CloseFont(p); }
void SdlDeleter::operator()(SDL_RWops* p) const noexcept { SDL_RWclose(p); }
void SdlDeleter::operator()(void* p) const noexcept { SDL_free(p); }

TexturePtr TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface, std::uint32_t format) {
    if (!surface) return nullptr;
    if (format == 0 || surface->format->format == format)
        return TexturePtr(SDL_CreateTextureFromSurface(renderer, surface));
    const SurfacePtr converted(SDL_ConvertSurfaceFormat(surface, format, 0));
    return TexturePtr(SDL_CreateTextureFromSurface(renderer, converted ? converted.get() : surface));
}

void QuitSdlSubsystems(std::uint32_t flags) { SDL_QuitSubSystem(flags); }
void CloseAudioDevice(std::uint32_t id) { SDL_CloseAudioDevice(id); }

namespace {

// SDL would turn SIGINT and SIGTERM into a quit event that only a window's loop reads, so a tool
// drawing offscreen or playing a level would ignore them; each program handles them itself.
std::uint32_t InitSubsystems(std::uint32_t flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return flags != 0 && SDL_InitSubSystem(flags) == 0 ? flags : 0;
}

}  // namespace

SdlSubsystems::SdlSubsystems(std::uint32_t flags) : OwnedId(InitSubsystems(flags)) {}

ImageLibrary::ImageLibrary() { IMG_Init(IMG_INIT_PNG); }
ImageLibrary::~ImageLibrary() { IMG_Quit(); }

FontLibrary::FontLibrary() : _ok(TTF_Init() == 0) {}
FontLibrary::~FontLibrary() {
    // A failed TTF_Init leaves no start to undo.
    if (_ok) TTF_Quit();
}

}  // namespace puffkin
