#pragma once
// The real backend: an SDL2 window (or an offscreen surface), SDL_Renderer drawing, SDL audio
// out through the mixer and SDL audio capture. It owns the parts that do each and wires them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Backend.h"
#include "platform/sdl/SdlAudioOut.h"
#include "platform/sdl/SdlBackendOptions.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlMicrophone.h"
#include "platform/sdl/SdlResources.h"
#include "platform/sdl/SdlWindow.h"

namespace puffkin {

class PictureCache;
class TextCache;
class SdlPainter;

// DejaVu Sans where the system keeps it; empty when it is not installed.
std::string SystemFontPath();

class SdlBackend final : public IBackend {
public:
    explicit SdlBackend(SdlBackendOptions options);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // False when no window or renderer could be made; Error() says why.
    bool Ok() const { return _painter != nullptr; }
    const std::string& Error() const { return _error; }

    void PumpEvents(std::vector<InputEvent>& out) override;
    void Present(const DrawList& items, const CameraView& camera) override;
    int PixelWidth() const override { return _window.PixelWidth(); }
    int PixelHeight() const override { return _window.PixelHeight(); }
    IMicrophone& GetMicrophone() override { return _microphone; }
    Mixer& GetMixer() override { return _mixer; }
    double NowSeconds() const override;
    bool OpenUrl(const std::string& url) override;
    void SetFullscreen(bool on) override { _window.SetFullscreen(on); }
    bool IsFullscreen() const override { return _window.IsFullscreen(); }

    // The next Present also writes what it drew to a PNG file; the result is in ScreenshotResult.
    void RequestScreenshot(std::string path);
    enum class ScreenshotState { None, Pending, Written, Failed };
    ScreenshotState ScreenshotResult() const { return _shotState; }
    // Draws the list and writes it to a PNG at once. False (with a log line) on failure.
    bool SaveScreenshot(const DrawList& items, const CameraView& camera, const std::string& path);

    bool HasAudioOutput() const { return _audio.HasDevice(); }
    // Textures and rendered texts currently cached (for tests and the debug overlay).
    std::size_t CachedTextures() const;

    // Texts are drawn with this font from the next frame on.
    void UseFont(const std::string& path);

    // Resolves content-relative paths the way Present does.
    std::string ContentPath(const std::string& relative) const;

private:
    // Declared in the order they start; each goes before what it was built on.
    SdlBackendOptions _options;
    std::string _error;
    Mixer _mixer;
    SdlSubsystems _events;  // events and the timer: null when SDL could not start
    std::optional<ImageLibrary> _imageLibrary;
    std::optional<FontLibrary> _fontLibrary;
    std::uint64_t _startTicks = 0;
    SdlMicrophone _microphone;
    SdlWindow _window;
    SdlInput _input;
    std::unique_ptr<PictureCache> _pictures;  // textures go before their renderer
    std::unique_ptr<TextCache> _texts;
    std::unique_ptr<SdlPainter> _painter;  // null when there is nothing to draw on
    SdlAudioOut _audio;                    // closed first: its callback reads the mixer
    std::string _shotPath;
    ScreenshotState _shotState = ScreenshotState::None;
};

}  // namespace puffkin
