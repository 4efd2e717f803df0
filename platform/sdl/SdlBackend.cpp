/*
 * Starts SDL and the parts built on it, then passes each frame through them. The constructor goes
 * from events to libraries, window, caches, painter and sound, and stops early with _error set if
 * SDL or the window fails. The painter then stays null, which is what Ok() tests and what makes
 * the drawing calls do nothing. Each frame, PumpEvents collects input and Present draws the list
 * through the painter and shows it.
 */
#include "platform/sdl/SdlBackend.h"

#include <SDL.h>

#include <filesystem>

#include "platform/sdl/PictureCache.h"
#include "platform/sdl/SdlPainter.h"
#include "platform/sdl/TextCache.h"
#include "platform/system/Log.h"

namespace puffkin {

namespace {

constexpr int kMaxVoices = 32;

const char* const kFontCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/DejaVuSans.ttf",
};

}  // namespace

std::string SystemFontPath() {
    for (const char* c : kFontCandidates)
        if (std::filesystem::exists(c)) return c;
    return {};
}

SdlBackend::SdlBackend(SdlBackendOptions options)
    : _options(std::move(options)), _mixer(SdlAudioOut::kRate, kMaxVoices), _microphone(_options.microphone),
      _input(_window, _microphone, _options.altEnterTogglesFullscreen), _audio(_mixer) {
    // SDL reads this hint when a texture is created, so it is set before the caches exist.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Keeps mouse clicks from arriving a second time as touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    _events = SdlSubsystems(SDL_INIT_EVENTS | SDL_INIT_TIMER);
    if (!_events.Ok()) {
        _error = std::string("SDL could not start: ") + SDL_GetError();
        return;
    }
    _startTicks = SDL_GetPerformanceCounter();
    _imageLibrary.emplace();
    _fontLibrary.emplace();
    if (!_fontLibrary->Ok()) Debug::LogWarning(std::string("text: SDL_ttf could not start: ") + SDL_GetError());

    if (!_window.Open(_options, _error)) return;
    SDL_Renderer* renderer = _window.Renderer();
    _pictures = std::make_unique<PictureCache>(
        renderer, [this](const std::string& name) { return ContentPath(name); }, _options.backgroundRasters);
    _texts = std::make_unique<TextCache>(renderer, _options.fontPath.empty() ? SystemFontPath() : _options.fontPath);
    // Both caches need the window's format before they make their first texture, so this follows
    // Open and precedes any drawing.
    _pictures->SetTextureFormat(_window.FrameFormat());
    _texts->SetTextureFormat(_window.FrameFormat());
    _painter = std::make_unique<SdlPainter>(renderer, *_pictures, *_texts);
    // The result is ignored on purpose: without a device the game goes on silent.
    if (_options.audio) _audio.Open();
}

SdlBackend::~SdlBackend() = default;

// Empty and absolute paths pass unchanged; with contentDir "data", "art/a.png" becomes
// "data/art/a.png".
std::string SdlBackend::ContentPath(const std::string& relative) const {
    if (relative.empty() || _options.contentDir.empty() || relative.front() == '/') return relative;
    return _options.contentDir + "/" + relative;
}

double SdlBackend::NowSeconds() const {
    if (!_events.Ok()) return 0;
    return double(SDL_GetPerformanceCounter() - _startTicks) / double(SDL_GetPerformanceFrequency());
}

bool SdlBackend::OpenUrl(const std::string& url) {
    if (url.empty()) return false;
    if (SDL_OpenURL(url.c_str()) != 0) {
        Debug::LogWarning("could not open " + url + " (" + SDL_GetError() + ")");
        return false;
    }
    return true;
}

void SdlBackend::PumpEvents(std::vector<InputEvent>& out) {
    if (!_events.Ok()) return;
    _input.Pump(out);
    // Does nothing while a device is open, so it can be called on every pump.
    _audio.DrainWithoutDevice(NowSeconds());
}

void SdlBackend::Present(const DrawList& items, const CameraView& camera) {
    if (!_painter) return;
    _window.BeginFrame();
    _painter->Draw(items, camera);
    // Comes before the window's Present, after which SDL no longer guarantees the drawn pixels.
    // One attempt settles the state, whether it succeeds or fails.
    if (_shotState == ScreenshotState::Pending)
        _shotState = _window.WritePng(_shotPath) ? ScreenshotState::Written : ScreenshotState::Failed;
    _window.Present();
}

void SdlBackend::RequestScreenshot(std::string path) {
    _shotPath = std::move(path);
    _shotState = ScreenshotState::Pending;
}

// Draws a frame without showing it, and leaves a pending RequestScreenshot as it was.
bool SdlBackend::SaveScreenshot(const DrawList& items, const CameraView& camera, const std::string& path) {
    if (!_painter) return false;
    _window.BeginFrame();
    _painter->Draw(items, camera);
    return _window.WritePng(path);
}

void SdlBackend::UseFont(const std::string& path) {
    if (_texts) _texts->SetFontPath(path);
}

// The constructor makes both caches together, so testing one covers the other.
std::size_t SdlBackend::CachedTextures() const { return _pictures ? _pictures->Count() + _texts->Count() : 0; }

}  // namespace puffkin
