#include "platform/sdl/SdlWindow.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <string>

#include "platform/system/Log.h"

namespace puffkin {

namespace {
// RGBA bytes in memory, as a canvas takes them.
constexpr Uint32 kSinkFormat = SDL_PIXELFORMAT_RGBA32;
}  // namespace

bool SdlWindow::Open(const SdlBackendOptions& options, std::string& error) {
    const int w = std::max(1, options.width), h = std::max(1, options.height);
    const bool ok = options.offscreen ? OpenOffscreen(w, h, error) : OpenDesktop(options, w, h, error);
    if (!ok) return false;
    _fullscreen = options.fullscreen;
    SDL_SetRenderDrawBlendMode(_renderer.get(), SDL_BLENDMODE_BLEND);
    return true;
}

bool SdlWindow::OpenOffscreen(int w, int h, std::string& error) {
    _target.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (_target) _renderer.reset(SDL_CreateSoftwareRenderer(_target.get()));
    if (!_renderer) error = std::string("offscreen renderer failed: ") + SDL_GetError();
    return _renderer != nullptr;
}

bool SdlWindow::StartVideo(std::string& error) {
#ifdef __linux__
    // Without either variable no desktop is there; asking SDL would only add library noise.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        error = "no display found (DISPLAY and WAYLAND_DISPLAY are unset)";
        return false;
    }
#endif
    _video = SdlSubsystems(SDL_INIT_VIDEO);
    if (!_video.Ok()) {
        error = std::string("no display could be opened (") + SDL_GetError() + ")";
        return false;
    }
    // SDL falls back to an invisible driver when there is no display; a window nobody can see is
    // no window, unless that driver was asked for.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
        _video.Reset();
        error = "no display found (no desktop answered)";
        return false;
    }
    return true;
}

bool SdlWindow::OpenDesktop(const SdlBackendOptions& options, int w, int h, std::string& error) {
    if (!StartVideo(error)) return false;
    // The software renderer draws into the window's surface, which is as big as the window in
    // points, not in device pixels: asked for high DPI, a browser's canvas grows to device pixels
    // and the picture fills only its top-left corner while taps span the whole. So software
    // drawing stays at the window's size and the display scales it up, unless a pixel sink takes
    // the picture at its own size.
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (!options.softwareRenderer) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    _window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags));
    if (!_window) {
        error = std::string("the window could not be created (") + SDL_GetError() + ")";
        return false;
    }
    SDL_SetWindowMinimumSize(_window.get(), 320, 240);
    if (options.softwareRenderer) {
        // Straight into the window's own pixels, not through a GPU texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        _sink = options.pixelSink;
    } else {
        _renderer.reset(SDL_CreateRenderer(_window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    }
    if (!_renderer) _renderer.reset(SDL_CreateRenderer(_window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!_renderer) {
        error = std::string("no renderer for the window (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}

int SdlWindow::PixelWidth() const {
    int w = 0, h = 0;
    if (_sink) _sink->Size(w, h);
    else if (_renderer) SDL_GetRendererOutputSize(_renderer.get(), &w, &h);
    return w;
}

int SdlWindow::PixelHeight() const {
    int w = 0, h = 0;
    if (_sink) _sink->Size(w, h);
    else if (_renderer) SDL_GetRendererOutputSize(_renderer.get(), &w, &h);
    return h;
}

std::uint32_t SdlWindow::FrameFormat() const { return _sink ? kSinkFormat : 0; }

void SdlWindow::BeginFrame() {
    if (!_sink || !_renderer) return;
    int w = 0, h = 0;
    _sink->Size(w, h);
    w = std::max(w, 1), h = std::max(h, 1);
    if (!_frame || w != _frameW || h != _frameH) {
        SDL_SetRenderTarget(_renderer.get(), nullptr);
        _frame.reset(SDL_CreateTexture(_renderer.get(), kSinkFormat, SDL_TEXTUREACCESS_TARGET, w, h));
        if (!_frame) {
            Debug::LogWarning(std::string("drawing: no ") + std::to_string(w) + "x" + std::to_string(h) + " picture (" +
                              SDL_GetError() + "); drawing at the window's size");
            _sink = nullptr;
            return;
        }
        _frameW = w, _frameH = h;
        _pixels.reset(new unsigned char[std::size_t(w) * std::size_t(h) * 4]);
    }
    SDL_SetRenderTarget(_renderer.get(), _frame.get());
}

void SdlWindow::PointerScale(float& sx, float& sy) const {
    sx = sy = 1;
    if (!_window) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window.get(), &ww, &wh);
    if (ww > 0 && wh > 0) {
        sx = float(PixelWidth()) / float(ww);
        sy = float(PixelHeight()) / float(wh);
    }
}

bool SdlWindow::SetFullscreen(bool on) {
    if (_window && SDL_SetWindowFullscreen(_window.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Debug::LogWarning(std::string("fullscreen switch failed: ") + SDL_GetError());
        return false;
    }
    _fullscreen = on;
    return true;
}

bool SdlWindow::WritePng(const std::string& path) const {
    bool ok = false;
    if (_target) {
        ok = IMG_SavePNG(_target.get(), path.c_str()) == 0;
    } else if (const SurfacePtr s{
                   SDL_CreateRGBSurfaceWithFormat(0, PixelWidth(), PixelHeight(), 32, SDL_PIXELFORMAT_ARGB8888)}) {
        ok = SDL_RenderReadPixels(_renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
             IMG_SavePNG(s.get(), path.c_str()) == 0;
    }
    if (!ok) Debug::LogWarning("screenshot: could not write " + path + " (" + SDL_GetError() + ")");
    return ok;
}

void SdlWindow::Present() {
    if (!_sink || !_frame) {
        SDL_RenderPresent(_renderer.get());
        return;
    }
    if (SDL_RenderReadPixels(_renderer.get(), nullptr, kSinkFormat, _pixels.get(), _frameW * 4) == 0)
        _sink->Show(_pixels.get(), _frameW, _frameH);
    // Between frames the window is the target again: SDL maps touches through the target's size
    // (to the corner, at a bigger target), and the software renderer loses its target on a resize.
    SDL_SetRenderTarget(_renderer.get(), nullptr);
}

}  // namespace puffkin
