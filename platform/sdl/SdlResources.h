#pragma once
// Owners for everything SDL hands out: each frees or gives back its resource when it goes, so no
// other code calls SDL_Destroy*, SDL_Free*, SDL_CloseAudioDevice or the *_Quit functions. The SDL
// types are only declared here; this header needs none of SDL's.
#include <cstdint>
#include <memory>
#include <utility>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_RWops;
typedef struct _TTF_Font TTF_Font;

namespace puffkin {

struct SdlDeleter {
    void operator()(SDL_Window* p) const noexcept;
    void operator()(SDL_Renderer* p) const noexcept;
    void operator()(SDL_Texture* p) const noexcept;
    void operator()(SDL_Surface* p) const noexcept;
    void operator()(TTF_Font* p) const noexcept;
    void operator()(SDL_RWops* p) const noexcept;
    void operator()(void* p) const noexcept;  // memory SDL allocated (SDL_LoadFile, dropped file names)
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, SdlDeleter>;
using StreamPtr = std::unique_ptr<SDL_RWops, SdlDeleter>;
using SdlMemory = std::unique_ptr<void, SdlDeleter>;

// A texture of the surface's picture in `format` (0: the surface's own). A software renderer copies
// a picture fastest into a target of the same format: a plain copy, no conversion per pixel.
TexturePtr TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface, std::uint32_t format);

// A number SDL hands out that must be given back (subsystem flags, an audio device id), given
// back when this goes; 0 is none.
template <void (*Release)(std::uint32_t)> class OwnedId {
public:
    OwnedId() = default;
    explicit OwnedId(std::uint32_t id) : _id(id) {}
    ~OwnedId() { Reset(); }
    OwnedId(OwnedId&& o) noexcept : _id(std::exchange(o._id, 0)) {}
    OwnedId& operator=(OwnedId&& o) noexcept {
        if (this != &o) {
            Reset();
            _id = std::exchange(o._id, 0);
        }
        return *this;
    }
    OwnedId(const OwnedId&) = delete;
    OwnedId& operator=(const OwnedId&) = delete;

    std::uint32_t Id() const { return _id; }
    explicit operator bool() const { return _id != 0; }
    void Reset() {
        if (_id != 0) Release(_id);
        _id = 0;
    }

private:
    std::uint32_t _id = 0;
};

void QuitSdlSubsystems(std::uint32_t flags);
void CloseAudioDevice(std::uint32_t id);

// An open audio device (playback or capture). Closing waits for a callback that is running, so
// whatever the callback reads must outlive this.
using AudioDevice = OwnedId<&CloseAudioDevice>;

// One reference to SDL subsystems (SDL counts them).
class SdlSubsystems : public OwnedId<&QuitSdlSubsystems> {
public:
    SdlSubsystems() = default;
    explicit SdlSubsystems(std::uint32_t flags);  // SDL_INIT_* bits; none held when they fail to start
    bool Ok() const { return bool(*this); }
};

// SDL_image's PNG support for reading and writing, started for as long as this lives.
class ImageLibrary {
public:
    ImageLibrary();
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
};

// SDL_ttf, started for as long as this lives (SDL_ttf counts its starts).
class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;
    bool Ok() const { return _ok; }

private:
    bool _ok = false;
};

}  // namespace puffkin
