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

SdlSubsystems::SdlSubsystems(std::uint32_t flags) {
    if (flags != 0 && SDL_InitSubSystem(flags) == 0) _flags = flags;
}

SdlSubsystems::~SdlSubsystems() { Reset(); }

SdlSubsystems& SdlSubsystems::operator=(SdlSubsystems&& o) noexcept {
    if (this != &o) {
        Reset();
        _flags = o._flags;
        o._flags = 0;
    }
    return *this;
}

void SdlSubsystems::Reset() {
    if (_flags != 0) SDL_QuitSubSystem(_flags);
    _flags = 0;
}

ImageLibrary::ImageLibrary() { IMG_Init(IMG_INIT_PNG); }
ImageLibrary::~ImageLibrary() { IMG_Quit(); }

FontLibrary::FontLibrary() : _ok(TTF_Init() == 0) {}
FontLibrary::~FontLibrary() {
    if (_ok) TTF_Quit();
}

AudioDevice& AudioDevice::operator=(AudioDevice&& o) noexcept {
    if (this != &o) {
        Reset();
        _id = o._id;
        o._id = 0;
    }
    return *this;
}

void AudioDevice::Reset() {
    if (_id != 0) SDL_CloseAudioDevice(_id);
    _id = 0;
}

}  // namespace puffkin
