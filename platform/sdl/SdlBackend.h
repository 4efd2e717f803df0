#pragma once
// The real backend: an SDL2 window (or an offscreen surface), SDL_Renderer drawing, SDL audio
// out through the mixer and SDL audio capture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/sdl/SdlMicrophone.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;

namespace puffkin {

// DejaVu Sans where the system keeps it; empty when it is not installed.
std::string SystemFontPath();

struct SdlBackendOptions {
    std::string title = "Puffkin";
    int width = 1280;   // window size in screen points (pixels when offscreen)
    int height = 720;
    bool fullscreen = false;
    // Renders into a memory surface with the software renderer: no display needed.
    bool offscreen = false;
    // New sizes of a picture that is already on screen are rasterised on a thread of their own
    // (a neighbouring size is scaled meanwhile), so they do not stall a frame. Off, every frame
    // is drawn exactly as asked: what screenshots and tests want.
    bool backgroundRasters = false;
    // Draws the window with SDL's software renderer even where an accelerated one exists (a
    // browser whose WebGL is itself emulated on the processor, at a much higher cost).
    bool softwareRenderer = false;
    bool audio = true;               // false: no output device is opened (the mixer still runs)
    bool altEnterTogglesFullscreen = true;  // F11 is reported as a key; the engine toggles on it
    std::string contentDir;          // where DrawItem::image paths are found
    std::string fontPath;            // empty: DejaVu Sans from the system
    std::string microphone;          // capture device name, empty: the default device
};

class SdlBackend final : public IBackend {
public:
    explicit SdlBackend(SdlBackendOptions options);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // False when no window or renderer could be made; Error() says why.
    bool Ok() const { return _renderer != nullptr; }
    const std::string& Error() const { return _error; }

    void PumpEvents(std::vector<InputEvent>& out) override;
    void Present(const DrawList& items, const CameraView& camera) override;
    int PixelWidth() const override;
    int PixelHeight() const override;
    IMicrophone& GetMicrophone() override { return _microphone; }
    Mixer& GetMixer() override { return _mixer; }
    double NowSeconds() const override;
    bool OpenUrl(const std::string& url) override;
    void SetFullscreen(bool on) override;
    bool IsFullscreen() const override { return _fullscreen; }

    // The next Present also writes what it drew to a PNG file; the result is in ScreenshotResult.
    void RequestScreenshot(std::string path);
    enum class ScreenshotState { None, Pending, Written, Failed };
    ScreenshotState ScreenshotResult() const { return _shotState; }
    // Draws the list and writes it to a PNG at once. False (with a log line) on failure.
    bool SaveScreenshot(const DrawList& items, const CameraView& camera, const std::string& path);

    bool HasAudioOutput() const { return _audioDevice != 0; }
    // Textures and rendered texts currently cached (for tests and the debug overlay).
    std::size_t CachedTextures() const;

    // Resolves content-relative paths the way Present does.
    std::string ContentPath(const std::string& relative) const;

private:
    struct Impl;
    void Draw(const DrawList& items, const CameraView& camera);
    bool WritePng(const std::string& path);
    void PointerScale(float& sx, float& sy) const;

    SdlBackendOptions _options;
    std::string _error;
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _target = nullptr;  // offscreen
    std::uint32_t _audioDevice = 0;
    bool _fullscreen = false;
    bool _sdlStarted = false;
    Mixer _mixer;
    SdlMicrophone _microphone;
    std::unique_ptr<Impl> _impl;
    std::uint64_t _startTicks = 0;
    double _silentAudioClock = -1;  // no device: the mixer is drained by the wall clock
    std::vector<float> _silentBuffer;
    std::string _shotPath;
    ScreenshotState _shotState = ScreenshotState::None;
};

}  // namespace puffkin
