#pragma once
// Owners for everything SDL hands out: each frees or gives back its resource when it goes, so no
// other code calls SDL_Destroy*, SDL_Free*, SDL_CloseAudioDevice or the *_Quit functions. The SDL
// types are only declared here; this header needs none of SDL's.
#include <cstdint>
#include <memory>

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

// One reference to SDL subsystems (SDL counts them), given back when this goes.
class SdlSubsystems {
public:
    SdlSubsystems() = default;
    explicit SdlSubsystems(std::uint32_t flags);  // SDL_INIT_* bits
    ~SdlSubsystems();
    SdlSubsystems(SdlSubsystems&& o) noexcept : _flags(o._flags) { o._flags = 0; }
    SdlSubsystems& operator=(SdlSubsystems&& o) noexcept;
    SdlSubsystems(const SdlSubsystems&) = delete;
    SdlSubsystems& operator=(const SdlSubsystems&) = delete;

    bool Ok() const { return _flags != 0; }
    void Reset();

private:
    std::uint32_t _flags = 0;  // what was started; 0 when it failed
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

// An open audio device (playback or capture). Closing waits for a callback that is running, so
// whatever the callback reads must outlive this.
class AudioDevice {
public:
    AudioDevice() = default;
    explicit AudioDevice(std::uint32_t id) : _id(id) {}
    ~AudioDevice() { Reset(); }
    AudioDevice(AudioDevice&& o) noexcept : _id(o._id) { o._id = 0; }
    AudioDevice& operator=(AudioDevice&& o) noexcept;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    std::uint32_t Id() const { return _id; }
    explicit operator bool() const { return _id != 0; }
    void Reset();

private:
    std::uint32_t _id = 0;
};

}  // namespace puffkin
