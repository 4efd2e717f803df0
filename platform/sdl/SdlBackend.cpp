#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/RasterWorker.h"
#include "platform/sdl/SvgSizing.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "platform/Log.h"

namespace puffkin {

namespace {

constexpr int kOutputRate = 48000;
constexpr int kMaxVoices = 32;
constexpr std::size_t kCacheSoftLimit = 256;  // textures kept before unused ones are dropped
constexpr std::uint64_t kCacheKeepFrames = 120;

const char* const kFontCandidates[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/DejaVuSans.ttf",
};

bool EndsWithSvg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".svg";
}

// Rasterising an SVG for every size a tween passes through would be slow and would fill the
// cache, so sizes are rounded up to steps of at most about 6%; the renderer scales the rest.
int QuantiseSize(float px) {
    int n = std::max(1, int(std::ceil(px)));
    if (n <= 16) return n;
    int pow2 = 1;
    while (pow2 * 2 <= n) pow2 *= 2;
    const int step = pow2 / 16;
    return (n + step - 1) / step * step;
}

Uint8 ToByte(float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_SPACE: return Key::Space;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::Escape;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_TAB: return Key::Tab;
        case SDLK_F11: return Key::F11;
        default: return Key::Other;
    }
}

// What was last set on a texture, so unchanged tints cost no calls.
struct TextureState {
    Uint8 r = 255, g = 255, b = 255, a = 255;
    bool blending = true;
};

struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::uint64_t lastUsed = 0;
    TextureState state;
};

// One raster of a picture. Transparent margins are cut off, so copies touch only the visible part;
// (ox, oy) is where the kept part sits in the full fullW x fullH box.
struct Raster {
    SDL_Texture* texture = nullptr;  // null: a size seen once and not rasterised yet
    int reqW = 0, reqH = 0;          // raster size before turning (0: a picture's own size)
    int fullW = 0, fullH = 0;
    int ox = 0, oy = 0, w = 0, h = 0;
    int orient = 0;
    bool whole = false;   // margins kept (tiles copy parts of it)
    bool opaque = false;  // every pixel fully opaque: copied without blending
    std::uint64_t job = 0;  // being made beside the frame loop (RasterWorker id)
    std::uint64_t firstSeen = 0, lastUsed = 0;
    TextureState state;
};

struct Picture {
    bool svg = false;
    bool failed = false;
    bool sourceRead = false;
    std::shared_ptr<const std::string> source;  // an SVG's text, read once
    std::vector<Raster> rasters;
};

// The size in whole pixels a picture is rasterised at: never smaller than drawn, so neighbours
// placed on whole pixels overlap rather than leave a gap.
int RasterSize(float px) { return std::max(1, int(std::ceil(px - 0.01f))); }

}  // namespace

struct SdlBackend::Impl {
    SDL_Renderer* renderer = nullptr;
    std::unordered_map<std::string, Picture> pictures;     // by content-relative name
    std::unordered_map<std::string, CachedTexture> texts;   // "pt#text"
    std::unordered_map<int, TTF_Font*> fonts;               // by point size
    std::unordered_set<std::string> failed;                 // files already reported
    std::string fontPath;
    bool fontBroken = false;
    float pointsPerPixel = 0;  // font point size per pixel of line height
    SDL_Texture* checker = nullptr;
    SDL_Texture* disc = nullptr;
    std::function<std::string(const std::string&)> resolve;
    std::string key;  // reused lookup key, so steady frames do not allocate
    std::uint64_t frame = 0;
    std::unique_ptr<RasterWorker> worker;  // null: every raster is made in the frame needing it

    ~Impl() {
        worker.reset();  // before the rasters it may still be making for
        for (auto& [k, p] : pictures)
            for (Raster& r : p.rasters)
                if (r.texture) SDL_DestroyTexture(r.texture);
        for (auto& [k, t] : texts) SDL_DestroyTexture(t.texture);
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
        if (checker) SDL_DestroyTexture(checker);
        if (disc) SDL_DestroyTexture(disc);
    }

    // A magenta and dark checker: plainly not art, so a missing picture is seen at once.
    SDL_Texture* Checker() {
        if (checker) return checker;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return nullptr;
        auto* px = static_cast<Uint32*>(s->pixels);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                px[y * (s->pitch / 4) + x] = ((x / 2 + y / 2) % 2) ? 0xFFFF00FFu : 0xFF202020u;
        checker = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        if (checker) SDL_SetTextureScaleMode(checker, SDL_ScaleModeNearest);
        return checker;
    }

    // A soft white disc for particles without art.
    SDL_Texture* Disc() {
        if (disc) return disc;
        constexpr int n = 64;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return nullptr;
        auto* px = static_cast<Uint32*>(s->pixels);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = std::clamp((1.0f - d) * 3.0f, 0.0f, 1.0f);
                px[y * (s->pitch / 4) + x] = (Uint32(a * 255) << 24) | 0x00FFFFFFu;
            }
        }
        disc = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        if (disc) SDL_SetTextureBlendMode(disc, SDL_BLENDMODE_BLEND);
        return disc;
    }

    void ReportOnce(const std::string& what, const std::string& path, const char* why) {
        if (failed.insert(what + path).second)
            Debug::LogWarning(what + " missing or unreadable: " + path + " (" + (why && *why ? why : "unknown error") +
                       "); drawing a placeholder");
    }

    Picture& PictureFor(const std::string& name) {
        if (auto it = pictures.find(name); it != pictures.end()) return it->second;
        Picture p;
        p.svg = EndsWithSvg(name);
        return pictures.emplace(name, std::move(p)).first->second;
    }

    // What to read for a raster of the picture. The path is resolved only here, so steady
    // frames build no strings.
    RasterRequest RequestFor(const std::string& name, Picture& pic, const Raster& r) {
        RasterRequest q;
        q.path = resolve(name);
        if (pic.svg && !pic.sourceRead) {
            pic.sourceRead = true;
            std::size_t size = 0;
            if (void* data = SDL_LoadFile(q.path.c_str(), &size)) {
                pic.source = std::make_shared<const std::string>(static_cast<const char*>(data), size);
                SDL_free(data);
            }
        }
        // An SVG that could not be read as text is read from its file (and reports why there).
        q.svg = pic.svg ? (pic.source ? pic.source : std::make_shared<const std::string>()) : nullptr;
        q.reqW = r.reqW, q.reqH = r.reqH, q.orient = r.orient, q.whole = r.whole;
        return q;
    }

    // Makes the texture of a prepared raster. A picture that cannot be read is reported once and
    // drawn as a placeholder from then on.
    bool Upload(const std::string& name, Picture& pic, PreparedRaster&& prepared, Raster& into) {
        if (!prepared.surface) {
            ReportOnce("picture", resolve(name), prepared.error.c_str());
            pic.failed = true;
            return false;
        }
        into.fullW = prepared.fullW, into.fullH = prepared.fullH;
        into.ox = prepared.ox, into.oy = prepared.oy, into.w = prepared.w, into.h = prepared.h;
        into.opaque = prepared.opaque;
        into.texture = SDL_CreateTextureFromSurface(renderer, prepared.surface);
        if (!into.texture) {
            ReportOnce("picture", resolve(name), SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(into.texture, SDL_BLENDMODE_BLEND);
        into.state = TextureState{};
        return true;
    }

    // Reads the picture at a pixel size (SVG) or its own size (other formats), turned as asked,
    // into `into`, in this frame.
    bool Rasterise(const std::string& name, Picture& pic, Raster& into) {
        if (pic.failed) return false;
        const RasterRequest q = RequestFor(name, pic, into);
        return Upload(name, pic, PrepareRaster(q), into);
    }

    // Collects a raster being made beside the frame loop: true once its texture is there.
    bool Collect(const std::string& name, Picture& pic, Raster& r) {
        if (!worker) return false;
        std::optional<PreparedRaster> done = worker->Take(r.job);
        if (!done) return false;
        r.job = 0;
        if (!done->surface) {
            // Another size of this picture was read; try once more in the frame.
            return Rasterise(name, pic, r);
        }
        return Upload(name, pic, std::move(*done), r);
    }

    // The raster of the picture nearest in size with the same orientation and margins, to scale
    // while the exact one is being made.
    Raster* Nearest(const std::string& name, int w, int h, int orient, bool whole) {
        Picture& pic = PictureFor(name);
        Raster* best = nullptr;
        for (Raster& r : pic.rasters) {
            if (!r.texture || r.orient != orient || r.whole != whole) continue;
            if (!best || std::abs(r.reqW - w) + std::abs(r.reqH - h) < std::abs(best->reqW - w) + std::abs(best->reqH - h))
                best = &r;
        }
        if (best) best->lastUsed = frame;
        return best;
    }

    // A raster to copy pixel for pixel: the asked size or one pixel more, turned as asked.
    // A size first seen this frame while other rasters exist (a scale tween passing through) is
    // only noted, and null is returned so the caller scales a nearby raster instead; seen again
    // in a later frame, it is rasterised.
    Raster* Exact(const std::string& name, int w, int h, int orient, bool whole) {
        Picture& pic = PictureFor(name);
        if (pic.failed) return nullptr;
        if (!pic.svg) w = h = 0;
        Raster* best = nullptr;
        Raster* pending = nullptr;
        bool any = false;
        for (Raster& r : pic.rasters) {
            if (!r.texture) {
                if (r.reqW == w && r.reqH == h && r.orient == orient && r.whole == whole) pending = &r;
                continue;
            }
            any = true;
            // Never smaller than asked, so sprites side by side still meet.
            if (r.orient != orient || r.whole != whole || r.reqW < w || r.reqW > w + 1 || r.reqH < h || r.reqH > h + 1)
                continue;
            if (!best || std::abs(r.reqW - w) + std::abs(r.reqH - h) < std::abs(best->reqW - w) + std::abs(best->reqH - h))
                best = &r;
        }
        if (best) {
            best->lastUsed = frame;
            return best;
        }
        if (pending && pending->job) {
            pending->lastUsed = frame;
            return Collect(name, pic, *pending) ? pending : nullptr;  // null while it is being made
        }
        if (pending && pending->firstSeen == frame) return nullptr;
        if (!pending && any && pic.svg) {
            Raster note;
            note.reqW = w, note.reqH = h, note.orient = orient, note.whole = whole;
            note.firstSeen = note.lastUsed = frame;
            pic.rasters.push_back(note);
            return nullptr;
        }
        if (!pending) {
            pic.rasters.emplace_back();
            pending = &pic.rasters.back();
            pending->reqW = w, pending->reqH = h, pending->orient = orient, pending->whole = whole;
            pending->firstSeen = frame;
        }
        pending->lastUsed = frame;
        // Other sizes of the picture are there to scale meanwhile: make this one beside the frame
        // loop, so a big picture at a new size does not stall the frame.
        if (any && worker && pic.svg) {
            pending->job = worker->Submit(RequestFor(name, pic, *pending));
            return nullptr;
        }
        return Rasterise(name, pic, *pending) ? pending : nullptr;
    }

    // Sizes rounded up to steps of at most about 6%, scaled by the renderer for the rest: what a
    // picture whose size keeps changing is drawn from.
    Raster* Bucket(const std::string& name, float w, float h, bool whole) {
        Picture& pic = PictureFor(name);
        if (pic.failed) return nullptr;
        const int qw = pic.svg ? QuantiseSize(w) : 0, qh = pic.svg ? QuantiseSize(h) : 0;
        for (Raster& r : pic.rasters) {
            if (r.texture && r.orient == 0 && r.whole == whole && r.reqW == qw && r.reqH == qh) {
                r.lastUsed = frame;
                return &r;
            }
        }
        Raster r;
        r.reqW = qw, r.reqH = qh, r.whole = whole;
        r.firstSeen = r.lastUsed = frame;
        if (!Rasterise(name, pic, r)) return nullptr;
        pic.rasters.push_back(r);
        return &pic.rasters.back();
    }

    std::size_t RasterCount() const {
        std::size_t n = 0;
        for (const auto& [k, p] : pictures)
            for (const Raster& r : p.rasters) n += r.texture != nullptr;
        return n;
    }

    void EvictRasters() {
        if (RasterCount() <= kCacheSoftLimit) {
            // Sizes noted once and never seen again are dropped all the same.
            for (auto& [k, p] : pictures)
                std::erase_if(p.rasters, [&](const Raster& r) {
                    if (r.texture || r.lastUsed + kCacheKeepFrames >= frame) return false;
                    if (r.job && worker) worker->Drop(r.job);
                    return true;
                });
            return;
        }
        for (auto& [k, p] : pictures) {
            std::erase_if(p.rasters, [&](const Raster& r) {
                if (r.lastUsed + kCacheKeepFrames >= frame) return false;
                if (r.texture) SDL_DestroyTexture(r.texture);
                if (r.job && worker) worker->Drop(r.job);
                return true;
            });
        }
    }

    TTF_Font* Font(int points) {
        if (fontBroken) return nullptr;
        if (auto it = fonts.find(points); it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(fontPath.c_str(), points);
        if (!f) {
            ReportOnce("font", fontPath.empty() ? std::string("(no DejaVu Sans found)") : fontPath, TTF_GetError());
            fontBroken = true;
            return nullptr;
        }
#if SDL_TTF_VERSION_ATLEAST(2, 20, 0)
        TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);  // lines of a wrapped label centred
#endif
        fonts.emplace(points, f);
        return f;
    }

    // Point size that gives a line height of `px` pixels.
    int PointsFor(float px) {
        if (pointsPerPixel == 0) {
            TTF_Font* probe = Font(100);
            if (!probe) return 0;
            pointsPerPixel = 100.0f / float(std::max(1, TTF_FontHeight(probe)));
        }
        return std::clamp(int(std::lround(px * pointsPerPixel)), 4, 400);
    }

    CachedTexture* Text(const std::string& text, int points) {
        key.assign(std::to_string(points)).append("#").append(text);
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = frame;
            return it->second.texture ? &it->second : nullptr;
        }
        TTF_Font* font = Font(points);
        if (!font) return nullptr;
        CachedTexture entry;
        entry.lastUsed = frame;
        // Wrapping at width 0 breaks lines at '\n' only.
        if (SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, 0)) {
            entry.texture = SDL_CreateTextureFromSurface(renderer, s);
            entry.w = s->w;
            entry.h = s->h;
            SDL_FreeSurface(s);
            if (entry.texture) SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
        }
        auto [it, ok] = texts.emplace(key, entry);
        return it->second.texture ? &it->second : nullptr;
    }

    void Evict(std::unordered_map<std::string, CachedTexture>& cache) {
        if (cache.size() <= kCacheSoftLimit) return;
        for (auto it = cache.begin(); it != cache.end();) {
            if (it->second.lastUsed + kCacheKeepFrames < frame) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    }
};

SdlBackend::SdlBackend(SdlBackendOptions options)
    : _options(std::move(options)),
      _mixer(kOutputRate, kMaxVoices),
      _microphone(_options.microphone),
      _impl(std::make_unique<Impl>()) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        _error = std::string("SDL could not start: ") + SDL_GetError();
        return;
    }
    _sdlStarted = true;
    _startTicks = SDL_GetPerformanceCounter();
    IMG_Init(IMG_INIT_PNG);
    if (_options.backgroundRasters) {
        _impl->worker = std::make_unique<RasterWorker>();
        if (!_impl->worker->Available()) _impl->worker.reset();
    }
    if (TTF_Init() != 0) Debug::LogWarning(std::string("text: SDL_ttf could not start: ") + TTF_GetError());

    const int w = std::max(1, _options.width), h = std::max(1, _options.height);
    if (_options.offscreen) {
        _target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (_target) _renderer = SDL_CreateSoftwareRenderer(_target);
        if (!_renderer) _error = std::string("offscreen renderer failed: ") + SDL_GetError();
        _fullscreen = _options.fullscreen;
    } else {
#ifdef __linux__
        // Without either variable no desktop is there; asking SDL would only add library noise.
        if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
            _error = "no display found (DISPLAY and WAYLAND_DISPLAY are unset)";
            return;
        }
#endif
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            _error = std::string("no display could be opened (") + SDL_GetError() + ")";
            return;
        }
        // SDL falls back to an invisible driver when there is no display; a window nobody can
        // see is no window, unless that driver was asked for.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            _error = "no display found (no desktop answered)";
            return;
        }
        // The software renderer draws into the window's surface, which is as big as the window
        // in points, not in device pixels: asked for high DPI, a browser's canvas grows to device
        // pixels and the picture fills only its top-left corner while taps span the whole. So
        // software drawing stays at the window's size and the display scales it up.
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (!_options.softwareRenderer) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        if (_options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        _window = SDL_CreateWindow(_options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (!_window) {
            _error = std::string("the window could not be created (") + SDL_GetError() + ")";
            return;
        }
        SDL_SetWindowMinimumSize(_window, 320, 240);
        if (_options.softwareRenderer) {
            // Straight into the window's own pixels, not through a GPU texture.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        } else {
            _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        }
        if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
        if (!_renderer) {
            _error = std::string("no renderer for the window (") + SDL_GetError() + ")";
            return;
        }
        _fullscreen = _options.fullscreen;
    }
    if (!_renderer) return;
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
    _impl->renderer = _renderer;
    _impl->resolve = [this](const std::string& name) { return ContentPath(name); };

    _impl->fontPath = _options.fontPath.empty() ? SystemFontPath() : _options.fontPath;

    if (_options.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = kOutputRate;
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            want.samples = 512;  // about 10 ms
            want.callback = [](void* self, Uint8* stream, int len) {
                static_cast<Mixer*>(self)->Render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
            };
            want.userdata = &_mixer;
            _audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (_audioDevice != 0) SDL_PauseAudioDevice(_audioDevice, 0);
            else SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (_audioDevice == 0)
            Debug::LogWarning(std::string("audio: no output device (") + SDL_GetError() + "); the game runs silent");
    }
}

SdlBackend::~SdlBackend() {
    if (_audioDevice != 0) {
        SDL_CloseAudioDevice(_audioDevice);  // stops the callback before the mixer goes
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    _microphone.End();
    _impl.reset();  // textures before their renderer
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_target) SDL_FreeSurface(_target);
    if (_window) SDL_DestroyWindow(_window);
    if (_sdlStarted) {
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
}

std::string SdlBackend::ContentPath(const std::string& relative) const {
    if (relative.empty() || _options.contentDir.empty() || relative.front() == '/') return relative;
    return _options.contentDir + "/" + relative;
}

int SdlBackend::PixelWidth() const {
    int w = 0, h = 0;
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &w, &h);
    return w;
}

int SdlBackend::PixelHeight() const {
    int w = 0, h = 0;
    if (_renderer) SDL_GetRendererOutputSize(_renderer, &w, &h);
    return h;
}

double SdlBackend::NowSeconds() const {
    if (!_sdlStarted) return 0;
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

void SdlBackend::SetFullscreen(bool on) {
    if (_window) {
        if (SDL_SetWindowFullscreen(_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            Debug::LogWarning(std::string("fullscreen switch failed: ") + SDL_GetError());
            return;
        }
    }
    _fullscreen = on;
}

void SdlBackend::PointerScale(float& sx, float& sy) const {
    sx = sy = 1;
    if (!_window) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    if (ww > 0 && wh > 0) {
        sx = float(PixelWidth()) / float(ww);
        sy = float(PixelHeight()) / float(wh);
    }
}

void SdlBackend::PumpEvents(std::vector<InputEvent>& out) {
    if (!_sdlStarted) return;
    float sx, sy;
    PointerScale(sx, sy);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        InputEvent ev;
        switch (e.type) {
            case SDL_QUIT:
                ev.type = InputEvent::Type::Quit;
                out.push_back(ev);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                ev.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
                ev.x = float(e.button.x) * sx;
                ev.y = float(e.button.y) * sy;
                out.push_back(ev);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                ev.type = InputEvent::Type::PointerMove;
                ev.x = float(e.motion.x) * sx;
                ev.y = float(e.motion.y) * sy;
                out.push_back(ev);
                break;
            case SDL_MOUSEWHEEL:
                ev.type = InputEvent::Type::Wheel;
                ev.wheelY = e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
                ev.x = float(e.wheel.mouseX) * sx;
                ev.y = float(e.wheel.mouseY) * sy;
                out.push_back(ev);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
                ev.type = e.type == SDL_FINGERDOWN ? InputEvent::Type::PointerDown
                          : e.type == SDL_FINGERUP ? InputEvent::Type::PointerUp
                                                   : InputEvent::Type::PointerMove;
                ev.pointerId = 1 + int(e.tfinger.fingerId & 0x3fffffff);
                ev.x = e.tfinger.x * float(PixelWidth());
                ev.y = e.tfinger.y * float(PixelHeight());
                out.push_back(ev);
                break;
            case SDL_KEYDOWN: {
                if (e.key.repeat) break;
                ev.type = InputEvent::Type::KeyDown;
                ev.key = MapKey(e.key.keysym.sym);
                // F11 reaches the engine, which toggles; Alt+Enter is the desktop habit, handled here.
                if (ev.key == Key::Enter && (e.key.keysym.mod & KMOD_ALT) && _options.altEnterTogglesFullscreen) {
                    SetFullscreen(!_fullscreen);
                    break;
                }
                out.push_back(ev);
                break;
            }
            case SDL_AUDIODEVICEREMOVED:
                if (e.adevice.iscapture) _microphone.OnDeviceRemoved(e.adevice.which);
                break;
            case SDL_AUDIODEVICEADDED:
                if (e.adevice.iscapture) _microphone.OnDeviceAdded();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    ev.type = InputEvent::Type::Resize;
                    ev.width = PixelWidth();
                    ev.height = PixelHeight();
                    out.push_back(ev);
                    PointerScale(sx, sy);
                }
                break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    ev.type = InputEvent::Type::FileDrop;
                    ev.path = e.drop.file;
                    SDL_free(e.drop.file);
                    out.push_back(std::move(ev));
                }
                break;
            default: break;
        }
    }

    // Without an output device nobody pulls the mixer; drain it by the clock so that voices
    // still end and free their slots.
    if (_audioDevice == 0) {
        const double now = NowSeconds();
        if (_silentAudioClock < 0) _silentAudioClock = now;
        int frames = int((now - _silentAudioClock) * kOutputRate);
        if (frames > 0) {
            _silentAudioClock += double(frames) / kOutputRate;
            frames = std::min(frames, kOutputRate);  // after a stall, a second is enough
            _silentBuffer.resize(std::size_t(kOutputRate) * 2);
            for (int done = 0; done < frames;) {
                const int n = std::min(4096, frames - done);
                _mixer.Render(_silentBuffer.data(), n);
                done += n;
            }
        }
    }
}

void SdlBackend::Draw(const DrawList& items, const CameraView& camera) {
    auto& im = *_impl;
    ++im.frame;
    SDL_SetRenderDrawColor(_renderer, ToByte(camera.clear.r), ToByte(camera.clear.g), ToByte(camera.clear.b), 255);
    SDL_RenderClear(_renderer);

    const float pw = float(PixelWidth()), ph = float(PixelHeight());
    const float scale = ph / (2.0f * std::max(camera.halfHeight, 1e-4f));  // pixels per world unit
    const float camRad = camera.rotation * float(M_PI) / 180.0f;
    const float cosR = std::cos(camRad), sinR = std::sin(camRad);

    // World to pixels for a point, as the items below are placed.
    auto toPixels = [&](float x, float y, bool screenSpace) {
        float dx = x - camera.x, dy = y - camera.y;
        if (!screenSpace && camera.rotation != 0.0f) {
            const float rx = dx * cosR + dy * sinR, ry = -dx * sinR + dy * cosR;
            dx = rx;
            dy = ry;
        }
        return SDL_FPoint{pw * 0.5f + dx * scale, ph * 0.5f - dy * scale};
    };
    bool clipOn = false;
    SDL_Rect clipNow{0, 0, 0, 0};

    for (const DrawItem& it : items) {
        if (it.color.a <= 0.0f) continue;
        // World to pixels: the view turns by the camera's rotation, so the world turns the other way.
        float dx = it.x - camera.x, dy = it.y - camera.y;
        float rot = it.rotation;
        if (!it.screenSpace && camera.rotation != 0.0f) {
            const float rx = dx * cosR + dy * sinR, ry = -dx * sinR + dy * cosR;
            dx = rx;
            dy = ry;
            rot -= camera.rotation;
        }
        const float cx = pw * 0.5f + dx * scale, cy = ph * 0.5f - dy * scale;
        const double angle = -double(rot);  // SDL turns clockwise on screen
        const float w = std::abs(it.width) * scale, h = std::abs(it.height) * scale;
        const SDL_RendererFlip flip = it.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
        const Uint8 r = ToByte(it.color.r), g = ToByte(it.color.g), b = ToByte(it.color.b), a = ToByte(it.color.a);

        // Skips what lies wholly outside the window (with room for any rotation).
        const float reach = 0.5f * std::sqrt(w * w + h * h) + 2;
        if (it.kind != DrawItem::Kind::Text && (cx + reach < 0 || cx - reach > pw || cy + reach < 0 || cy - reach > ph))
            continue;

        if (it.clip) {
            // The clip rectangle in pixels (its bounding box when the camera turns the world).
            float x0 = pw, y0 = ph, x1 = 0, y1 = 0;
            for (const SDL_FPoint p : {toPixels(it.clipXMin, it.clipYMin, it.screenSpace),
                                       toPixels(it.clipXMax, it.clipYMin, it.screenSpace),
                                       toPixels(it.clipXMax, it.clipYMax, it.screenSpace),
                                       toPixels(it.clipXMin, it.clipYMax, it.screenSpace)}) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            SDL_Rect rect;
            rect.x = int(std::lround(std::max(x0, 0.0f)));
            rect.y = int(std::lround(std::max(y0, 0.0f)));
            rect.w = int(std::lround(std::min(x1, pw))) - rect.x;
            rect.h = int(std::lround(std::min(y1, ph))) - rect.y;
            // Nothing of it shows: SDL would take an empty rectangle for no clipping at all.
            if (rect.w <= 0 || rect.h <= 0) continue;
            if (it.kind != DrawItem::Kind::Text &&
                (cx + reach < float(rect.x) || cx - reach > float(rect.x + rect.w) || cy + reach < float(rect.y) ||
                 cy - reach > float(rect.y + rect.h)))
                continue;
            if (!clipOn || rect.x != clipNow.x || rect.y != clipNow.y || rect.w != clipNow.w || rect.h != clipNow.h) {
                SDL_RenderSetClipRect(_renderer, &rect);
                clipNow = rect;
                clipOn = true;
            }
        } else if (clipOn) {
            SDL_RenderSetClipRect(_renderer, nullptr);
            clipOn = false;
        }

        // Tint and blending set only when they change; opaque art untinted needs no blending.
        auto prepare = [&](SDL_Texture* tex, TextureState& st, bool opaque) {
            if (st.r != r || st.g != g || st.b != b) {
                SDL_SetTextureColorMod(tex, r, g, b);
                st.r = r, st.g = g, st.b = b;
            }
            if (st.a != a) {
                SDL_SetTextureAlphaMod(tex, a);
                st.a = a;
            }
            const bool blending = !(opaque && a == 255);
            if (st.blending != blending) {
                SDL_SetTextureBlendMode(tex, blending ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                st.blending = blending;
            }
        };
        auto drawTexture = [&](SDL_Texture* tex, const SDL_Rect* src, float x0, float y0, float dw, float dh,
                               SDL_FPoint centre) {
            SDL_SetTextureColorMod(tex, r, g, b);
            SDL_SetTextureAlphaMod(tex, a);
            const SDL_FRect dst{x0, y0, dw, dh};
            if (angle == 0.0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_renderer, tex, src, &dst);
            else SDL_RenderCopyExF(_renderer, tex, src, &dst, angle, &centre, flip);
        };
        // A raster's visible part scaled into the box (left, top, bw, bh), turned about the centre.
        auto drawScaled = [&](Raster& ras, float left, float top, float bw, float bh, double turn,
                              SDL_RendererFlip mirror) {
            prepare(ras.texture, ras.state, ras.opaque);
            const float sx = bw / float(ras.fullW), sy = bh / float(ras.fullH);
            const int ox = mirror != SDL_FLIP_NONE ? ras.fullW - ras.ox - ras.w : ras.ox;
            const SDL_FRect dst{left + float(ox) * sx, top + float(ras.oy) * sy, float(ras.w) * sx, float(ras.h) * sy};
            if (turn == 0.0 && mirror == SDL_FLIP_NONE) {
                SDL_RenderCopyF(_renderer, ras.texture, nullptr, &dst);
            } else {
                const SDL_FPoint centre{cx - dst.x, cy - dst.y};
                SDL_RenderCopyExF(_renderer, ras.texture, nullptr, &dst, turn, &centre, mirror);
            }
        };
        // Pixel for pixel, on whole pixels: no scaling in the copy.
        auto drawExact = [&](Raster& ras) {
            prepare(ras.texture, ras.state, ras.opaque);
            const int x0 = int(std::lround(cx - float(ras.fullW) * 0.5f));
            const int y0 = int(std::lround(cy - float(ras.fullH) * 0.5f));
            const SDL_Rect dst{x0 + ras.ox, y0 + ras.oy, ras.w, ras.h};
            SDL_RenderCopy(_renderer, ras.texture, nullptr, &dst);
        };

        switch (it.kind) {
            case DrawItem::Kind::Sprite:
            case DrawItem::Kind::Particle: {
                if (w < 0.5f || h < 0.5f) break;
                if (it.kind == DrawItem::Kind::Particle && it.image.empty()) {
                    if (SDL_Texture* d = im.Disc()) drawTexture(d, nullptr, cx - w / 2, cy - h / 2, w, h, {w / 2, h / 2});
                    break;
                }
                const bool tiled = it.tileWidth > 0 || it.tileHeight > 0;
                // Turns by whole quarters are baked into the raster; other angles go to the renderer.
                const double quarters = double(rot) / 90.0;
                const double nearest = std::round(quarters);
                const bool square = std::abs(quarters - nearest) < 1e-4;
                const int turns = square ? int(((long long)(nearest) % 4 + 4) % 4) : 0;
                const int orient = turns | (it.flipX ? kMirrored : 0);
                const float left = cx - w / 2, top = cy - h / 2;
                if (!tiled) {
                    const bool picture = !im.PictureFor(it.image).failed;
                    if (picture && square) {
                        if (Raster* ras = im.Exact(it.image, RasterSize(w), RasterSize(h), orient, false)) {
                            // Drawn box on screen: width and height trade places after an odd turn.
                            const float bw = (turns & 1) ? h : w, bh = (turns & 1) ? w : h;
                            if (std::abs(float(ras->fullW) - bw) <= 1.5f && std::abs(float(ras->fullH) - bh) <= 1.5f)
                                drawExact(*ras);
                            else
                                drawScaled(*ras, cx - bw / 2, cy - bh / 2, bw, bh, 0.0, SDL_FLIP_NONE);
                            break;
                        }
                        // Not there yet: a neighbour in size stands in, scaled.
                        if (Raster* ras = im.Nearest(it.image, RasterSize(w), RasterSize(h), orient, false)) {
                            const float bw = (turns & 1) ? h : w, bh = (turns & 1) ? w : h;
                            drawScaled(*ras, cx - bw / 2, cy - bh / 2, bw, bh, 0.0, SDL_FLIP_NONE);
                            break;
                        }
                    }
                    if (picture) {
                        if (Raster* ras = im.Bucket(it.image, w, h, false)) {
                            drawScaled(*ras, left, top, w, h, angle, flip);
                            break;
                        }
                    }
                    if (SDL_Texture* tex = im.Checker()) {
                        SDL_SetTextureColorMod(tex, 255, 255, 255);
                        SDL_SetTextureAlphaMod(tex, a);
                        const SDL_FRect dst{left, top, w, h};
                        SDL_RenderCopyExF(_renderer, tex, nullptr, &dst, angle, nullptr, flip);
                    }
                    break;
                }
                float tw = w, th = h;
                tw = it.tileWidth > 0 ? it.tileWidth * scale : w;
                th = it.tileHeight > 0 ? it.tileHeight * scale : h;
                // Never thousands of tiny tiles: grow them instead.
                while (std::ceil(w / tw) * std::ceil(h / th) > 4096) {
                    tw *= 2;
                    th *= 2;
                }
                // Unturned tiles are copied pixel for pixel from a raster mirrored as the item is.
                const bool flat = square && turns == 0;
                Raster* ras = flat ? im.Exact(it.image, RasterSize(tw), RasterSize(th), orient, true) : nullptr;
                const bool exact = ras && std::abs(float(ras->fullW) - tw) <= 1.5f && std::abs(float(ras->fullH) - th) <= 1.5f;
                if (!exact) ras = im.Bucket(it.image, tw, th, true);
                SDL_Texture* tex = ras ? ras->texture : im.Checker();
                if (!tex) break;
                if (ras) prepare(tex, ras->state, ras->opaque);
                else drawTexture(tex, nullptr, 0, 0, 0, 0, {0, 0});  // sets the checker's tint only
                const int texW = ras ? ras->fullW : 8, texH = ras ? ras->fullH : 8;
                for (float ly = 0; ly < h - 0.01f; ly += th) {
                    const float ch = std::min(th, h - ly);
                    for (float lx = 0; lx < w - 0.01f; lx += tw) {
                        const float cw = std::min(tw, w - lx);
                        // Whole-pixel edges shared by neighbours, so no seam shows between tiles.
                        const float fx = it.flipX ? left + (w - lx - cw) : left + lx;
                        const float x0 = std::round(fx), x1 = std::round(fx + cw);
                        const float y0 = std::round(top + ly), y1 = std::round(top + ly + ch);
                        if (x1 <= x0 || y1 <= y0) continue;
                        if (exact) {
                            // The mirrored raster's cut-off tile is its right-hand part.
                            const int sw = std::min(texW, int(x1 - x0)), sh = std::min(texH, int(y1 - y0));
                            const SDL_Rect src{it.flipX ? texW - sw : 0, 0, sw, sh};
                            const SDL_Rect dst{int(x0), int(y0), sw, sh};
                            SDL_RenderCopy(_renderer, tex, &src, &dst);
                            // A tile one pixel wider than the raster: the last column repeated.
                            if (int(x1 - x0) > sw) {
                                const SDL_Rect col{it.flipX ? 0 : texW - 1, 0, 1, sh};
                                const SDL_Rect to{int(x0) + sw, int(y0), int(x1 - x0) - sw, sh};
                                SDL_RenderCopy(_renderer, tex, &col, &to);
                            }
                            continue;
                        }
                        const SDL_Rect src{0, 0, std::max(1, int(std::lround(texW * cw / tw))),
                                           std::max(1, int(std::lround(texH * ch / th)))};
                        const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
                        const SDL_FPoint centre{cx - x0, cy - y0};
                        if (angle == 0.0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_renderer, tex, &src, &dst);
                        else SDL_RenderCopyExF(_renderer, tex, &src, &dst, angle, &centre, flip);
                    }
                }
                break;
            }
            case DrawItem::Kind::Rect: {
                // Two triangles, so rotation and alpha work without a texture.
                const float hw = w / 2, hh = h / 2;
                const float rad = float(angle) * float(M_PI) / 180.0f;
                const float c = std::cos(rad), s = std::sin(rad);
                const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
                SDL_Vertex v[4];
                for (int i = 0; i < 4; ++i) {
                    const float x = corners[i][0], y = corners[i][1];
                    v[i].position = SDL_FPoint{cx + x * c - y * s, cy + x * s + y * c};
                    v[i].color = SDL_Color{r, g, b, a};
                    v[i].tex_coord = SDL_FPoint{0, 0};
                }
                static const int idx[6] = {0, 1, 2, 0, 2, 3};
                SDL_RenderGeometry(_renderer, nullptr, v, 4, idx, 6);
                break;
            }
            case DrawItem::Kind::Text: {
                if (it.text.empty()) break;
                const float linePx = it.fontSize * scale;
                if (linePx < 2) break;
                const int points = im.PointsFor(linePx);
                CachedTexture* t = points > 0 ? im.Text(it.text, points) : nullptr;
                float tw, th;
                SDL_Texture* tex;
                if (t) {
                    tex = t->texture;
                    tw = float(t->w);
                    th = float(t->h);
                } else {
                    // No font: a bar of roughly the text's size stands in for it.
                    tex = im.Checker();
                    tw = linePx * 0.55f * float(it.text.size());
                    th = linePx;
                }
                if (!tex) break;
                // On whole pixels, so the copy is not resampled.
                const float x0 = std::round(it.align < 0 ? cx : it.align > 0 ? cx - tw : cx - tw / 2);
                const float y0 = std::round(cy - th / 2);
                if (t && angle == 0.0 && flip == SDL_FLIP_NONE) {
                    prepare(tex, t->state, false);
                    const SDL_Rect dst{int(x0), int(y0), t->w, t->h};
                    SDL_RenderCopy(_renderer, tex, nullptr, &dst);
                } else {
                    if (t) t->state = TextureState{r, g, b, a, true};  // what drawTexture sets
                    drawTexture(tex, nullptr, x0, y0, tw, th, {cx - x0, th / 2});
                }
                break;
            }
        }
    }
    if (clipOn) SDL_RenderSetClipRect(_renderer, nullptr);
    im.EvictRasters();
    im.Evict(im.texts);
}

std::string SystemFontPath() {
    for (const char* c : kFontCandidates)
        if (std::filesystem::exists(c)) return c;
    return {};
}

void SdlBackend::Present(const DrawList& items, const CameraView& camera) {
    if (!_renderer) return;
    Draw(items, camera);
    if (_shotState == ScreenshotState::Pending) {
        _shotState = WritePng(_shotPath) ? ScreenshotState::Written : ScreenshotState::Failed;
    }
    SDL_RenderPresent(_renderer);
}

void SdlBackend::RequestScreenshot(std::string path) {
    _shotPath = std::move(path);
    _shotState = ScreenshotState::Pending;
}

bool SdlBackend::SaveScreenshot(const DrawList& items, const CameraView& camera, const std::string& path) {
    if (!_renderer) return false;
    Draw(items, camera);
    return WritePng(path);
}

bool SdlBackend::WritePng(const std::string& path) {
    bool ok = false;
    if (_target) {
        ok = IMG_SavePNG(_target, path.c_str()) == 0;
    } else {
        const int w = PixelWidth(), h = PixelHeight();
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {
            ok = SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
                 IMG_SavePNG(s, path.c_str()) == 0;
            SDL_FreeSurface(s);
        }
    }
    if (!ok) Debug::LogWarning("screenshot: could not write " + path + " (" + SDL_GetError() + ")");
    return ok;
}

std::size_t SdlBackend::CachedTextures() const {
    return _impl ? _impl->RasterCount() + _impl->texts.size() : 0;
}

}  // namespace puffkin
