#pragma once
// The window (or, offscreen, a memory surface) and the renderer that draws into it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/SdlBackendOptions.h"
#include "platform/sdl/SdlResources.h"

namespace puffkin {

class SdlWindow {
public:
    // False when no window or renderer could be made, with the reason in `error`.
    bool Open(const SdlBackendOptions& options, std::string& error);

    SDL_Renderer* Renderer() const { return _renderer.get(); }
    int PixelWidth() const;
    int PixelHeight() const;
    // Device pixels per window point, for pointer positions (1 offscreen).
    void PointerScale(float& sx, float& sy) const;

    // False (with a log line) when the switch failed; offscreen it only records the wish.
    bool SetFullscreen(bool on);
    bool IsFullscreen() const { return _fullscreen; }

    // What was drawn last, as a PNG file. False (with a log line) on failure.
    bool WritePng(const std::string& path) const;
    // The pixel format pictures are best made in for this window (0: any).
    std::uint32_t FrameFormat() const;
    // Before a frame is drawn: with a pixel sink, the frame's picture at the sink's size.
    void BeginFrame();
    void Present();

private:
    bool OpenOffscreen(int w, int h, std::string& error);
    bool OpenDesktop(const SdlBackendOptions& options, int w, int h, std::string& error);
    bool StartVideo(std::string& error);

    // In this order, so the renderer goes first and the video subsystem last.
    SdlSubsystems _video;
    WindowPtr _window;
    SurfacePtr _target;  // offscreen
    RendererPtr _renderer;
    PixelSink* _sink = nullptr;
    TexturePtr _frame;  // with a sink: what the renderer draws into
    int _frameW = 0, _frameH = 0;
    // The frame read back for the sink; left unset, as every frame writes all of it.
    std::unique_ptr<unsigned char[]> _pixels;
    bool _fullscreen = false;
};

}  // namespace puffkin
