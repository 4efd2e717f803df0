#pragma once
// The browser backend: SDL's canvas drawing, touch and mouse input and Web Audio output (through
// emscripten's SDL), with the browser microphone in place of SDL's capture.
#include "platform/engine/Backend.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/web/WebMicrophone.h"

namespace puffkin {

class WebBackend final : public IBackend {
public:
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

private:
    SdlBackend _sdl;
    WebMicrophone _microphone;
    std::vector<InputEvent> _pageEvents;
};

}  // namespace puffkin
