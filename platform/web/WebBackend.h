#pragma once
// The browser backend: SDL's canvas drawing, touch and mouse input and Web Audio output (through
// emscripten's SDL), with the browser microphone in place of SDL's capture.
#include "platform/engine/Backend.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/web/WebMicrophone.h"

namespace puffkin {

// The page's canvas as the software renderer's picture: at the device's pixels (the window's own
// surface has only CSS pixels, which the display scales up soft), or at CSS pixels once asked to.
class CanvasPixels final : public PixelSink {
public:
    void Size(int& width, int& height) const override;
    void Show(const void* rgba, int width, int height) override;
    void UseCssPixels() { _css = true; }
    bool CssPixels() const { return _css; }

private:
    bool _css = false;
};

class WebBackend final : public IBackend {
public:
    // With options.softwareRenderer the picture goes to the canvas at the device's pixels.
    explicit WebBackend(SdlBackendOptions options);
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    bool Ok() const { return _sdl.Ok(); }
    const std::string& Error() const { return _sdl.Error(); }
    SdlBackend& sdl() { return _sdl; }
    WebMicrophone& microphone() { return _microphone; }

    void PumpEvents(std::vector<InputEvent>& out) override;
    void Present(const DrawList& items, const CameraView& camera) override { _sdl.Present(items, camera); }
    int PixelWidth() const override { return _sdl.PixelWidth(); }
    int PixelHeight() const override { return _sdl.PixelHeight(); }
    IMicrophone& GetMicrophone() override { return _microphone; }
    Mixer& GetMixer() override { return _sdl.GetMixer(); }
    double NowSeconds() const override { return _sdl.NowSeconds(); }
    bool OpenUrl(const std::string& url) override { return _sdl.OpenUrl(url); }
    void SetFullscreen(bool on) override { _sdl.SetFullscreen(on); }
    bool IsFullscreen() const override { return _sdl.IsFullscreen(); }
    // A page is left by its tab or the back gesture; it cannot end itself.
    bool CanQuit() const override { return false; }

    // From the page's script: the history stepped back, or the page was hidden. Delivered with
    // the next frame's input.
    void OnPageEvent(InputEvent::Type type);

    // Software drawing at CSS pixels from the next frame on (for a device too slow at its own).
    void DrawAtCssPixels() { _canvas.UseCssPixels(); }
    bool DrawsAtCssPixels() const { return _canvas.CssPixels(); }

private:
    CanvasPixels _canvas;  // before _sdl, which draws into it
    SdlBackend _sdl;
    WebMicrophone _microphone;
    std::vector<InputEvent> _pageEvents;
};

}  // namespace puffkin
