/*
 * Hands each SDL, SDL_image and SDL_ttf resource back through its matching library call, so the
 * smart pointers and id owners can release it by type alone.
 */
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

void QuitSdlSubsystems(std::uint32_t flags) { SDL_QuitSubSystem(flags); }
void CloseAudioDevice(std::uint32_t id) { SDL_CloseAudioDevice(id); }

// Zero flags or a failed start store 0, so the base class gives nothing back for a reference that
// was never taken.
SdlSubsystems::SdlSubsystems(std::uint32_t flags) : OwnedId(flags != 0 && SDL_InitSubSystem(flags) == 0 ? flags : 0) {}

ImageLibrary::ImageLibrary() { IMG_Init(IMG_INIT_PNG); }
ImageLibrary::~ImageLibrary() { IMG_Quit(); }

FontLibrary::FontLibrary() : _ok(TTF_Init() == 0) {}
FontLibrary::~FontLibrary() {
    // A failed TTF_Init leaves no start to undo.
    if (_ok) TTF_Quit();
}

}  // namespace puffkin
