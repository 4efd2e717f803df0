#include "platform/sdl/PictureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/CacheLimits.h"

namespace puffkin {

namespace {

bool EndsWithSvg(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".svg";
}

bool Same(const Raster& r, int w, int h, int orient, bool whole) {
    return r.reqW == w && r.reqH == h && r.orient == orient && r.whole == whole;
}

int Distance(const Raster& r, int w, int h) { return std::abs(r.reqW - w) + std::abs(r.reqH - h); }

}  // namespace

int RasterSize(float px) { return std::max(1, int(std::ceil(px - 0.01f))); }

int QuantiseSize(float px) {
    int n = std::max(1, int(std::ceil(px)));
    if (n <= 16) return n;
    int pow2 = 1;
    while (pow2 * 2 <= n) pow2 *= 2;
    const int step = pow2 / 16;
    return (n + step - 1) / step * step;
}

PictureCache::PictureCache(SDL_Renderer* renderer, Resolve resolve, bool background)
    : _renderer(renderer), _resolve(std::move(resolve)) {
    if (SDL_RendererInfo info{}; _renderer && SDL_GetRendererInfo(_renderer, &info) == 0)
        _maxSide = std::min(info.max_texture_width, info.max_texture_height);
    if (background) {
        _worker = std::make_unique<RasterWorker>();
        if (!_worker->Available()) _worker.reset();
    }
}

PictureCache::~PictureCache() = default;

PictureCache::Picture& PictureCache::PictureFor(const std::string& name) {
    if (auto it = _pictures.find(name); it != _pictures.end()) return it->second;
    Picture p;
    p.svg = EndsWithSvg(name);
    return _pictures.emplace(name, std::move(p)).first->second;
}

// The path is resolved only here, so steady frames build no strings.
RasterRequest PictureCache::RequestFor(const std::string& name, Picture& pic, const Raster& r) {
    RasterRequest q;
    q.path = _resolve(name);
    if (pic.svg && !pic.sourceRead) {
        pic.sourceRead = true;
        std::size_t size = 0;
        if (const SdlMemory data{SDL_LoadFile(q.path.c_str(), &size)})
            pic.source = std::make_shared<const std::string>(static_cast<const char*>(data.get()), size);
    }
    // An SVG that could not be read as text is read from its file (and reports why there).
    q.svg = pic.svg ? (pic.source ? pic.source : std::make_shared<const std::string>()) : nullptr;
    q.reqW = r.reqW, q.reqH = r.reqH, q.orient = r.orient, q.whole = r.whole;
    return q;
}

// A picture that cannot be read is reported once and drawn as a placeholder from then on.
bool PictureCache::Upload(const std::string& name, Picture& pic, PreparedRaster&& prepared, Raster& into) {
    if (!prepared.surface) {
        _missing.Report("picture", _resolve(name), prepared.error.c_str());
        pic.failed = true;
        return false;
    }
    into.fullW = prepared.fullW, into.fullH = prepared.fullH;
    into.ox = prepared.ox, into.oy = prepared.oy, into.w = prepared.w, into.h = prepared.h;
    into.opaque = prepared.opaque;
    // A big canvas can ask for a row wider than the graphics card's textures: a smaller copy,
    // drawn scaled up, is softer but far better than the placeholder.
    SDL_Surface* surface = prepared.surface.get();
    SurfacePtr shrunk;
    if (_maxSide > 0 && (surface->w > _maxSide || surface->h > _maxSide)) {
        const double k = double(_maxSide) / double(std::max(surface->w, surface->h));
        const int w = std::clamp(int(surface->w * k), 1, _maxSide), h = std::clamp(int(surface->h * k), 1, _maxSide);
        shrunk.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, surface->format->format));
        if (shrunk) SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
        if (!shrunk || SDL_BlitScaled(surface, nullptr, shrunk.get(), nullptr) != 0) {
            _missing.Report("picture", _resolve(name), SDL_GetError());
            return false;
        }
        surface = shrunk.get();
    }
    into.texture = TextureFromSurface(_renderer, surface, _format);
    if (!into.texture) {
        _missing.Report("picture", _resolve(name), SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(into.texture.get(), SDL_BLENDMODE_BLEND);
    return true;
}

// Reads the picture at a pixel size (SVG) or its own size (other formats), turned as asked, in
// this frame.
bool PictureCache::Rasterise(const std::string& name, Picture& pic, Raster& into) {
    if (pic.failed) return false;
    const RasterRequest q = RequestFor(name, pic, into);
    return Upload(name, pic, PrepareRaster(q), into);
}

// A raster being made beside the frame loop: true once its texture is there.
bool PictureCache::Collect(const std::string& name, Picture& pic, Raster& r) {
    if (!_worker) return false;
    std::optional<PreparedRaster> done = _worker->Take(r.job);
    if (!done) return false;
    r.job = 0;
    // Another size of this picture was read; try once more in the frame.
    if (!done->surface) return Rasterise(name, pic, r);
    return Upload(name, pic, std::move(*done), r);
}

Raster* PictureCache::Nearest(const std::string& name, int w, int h, int orient, bool whole) {
    Picture& pic = PictureFor(name);
    Raster* best = nullptr;
    for (Raster& r : pic.rasters) {
        if (!r.texture || r.orient != orient || r.whole != whole) continue;
        if (!best || Distance(r, w, h) < Distance(*best, w, h)) best = &r;
    }
    if (best) best->lastUsed = _frame;
    return best;
}

// A size first seen this frame while other rasters exist (a scale tween passing through) is only
// noted, and null is returned so the caller scales a nearby raster instead; seen again in a later
// frame, it is rasterised.
Raster* PictureCache::Exact(const std::string& name, int w, int h, int orient, bool whole) {
    Picture& pic = PictureFor(name);
    if (pic.failed) return nullptr;
    if (!pic.svg) w = h = 0;
    Raster* best = nullptr;
    Raster* pending = nullptr;
    bool any = false;
    for (Raster& r : pic.rasters) {
        if (!r.texture) {
            if (Same(r, w, h, orient, whole)) pending = &r;
            continue;
        }
        any = true;
        // Never smaller than asked, so sprites side by side still meet.
        if (r.orient != orient || r.whole != whole || r.reqW < w || r.reqW > w + 1 || r.reqH < h || r.reqH > h + 1)
            continue;
        if (!best || Distance(r, w, h) < Distance(*best, w, h)) best = &r;
    }
    if (best) {
        best->lastUsed = _frame;
        return best;
    }
    if (pending && pending->job) {
        pending->lastUsed = _frame;
        return Collect(name, pic, *pending) ? pending : nullptr;  // null while it is being made
    }
    if (pending && pending->firstSeen == _frame) return nullptr;
    if (!pending) {
        pending = &pic.rasters.emplace_back();
        pending->reqW = w, pending->reqH = h, pending->orient = orient, pending->whole = whole;
        pending->firstSeen = _frame;
        if (any && pic.svg) {
            pending->lastUsed = _frame;
            return nullptr;  // only noted
        }
    }
    pending->lastUsed = _frame;
    // Other sizes of the picture are there to scale meanwhile: make this one beside the frame
    // loop, so a big picture at a new size does not stall the frame.
    if (any && _worker && pic.svg) {
        pending->job = _worker->Submit(RequestFor(name, pic, *pending));
        return nullptr;
    }
    return Rasterise(name, pic, *pending) ? pending : nullptr;
}

Raster* PictureCache::Bucket(const std::string& name, float w, float h, bool whole) {
    Picture& pic = PictureFor(name);
    if (pic.failed) return nullptr;
    const int qw = pic.svg ? QuantiseSize(w) : 0, qh = pic.svg ? QuantiseSize(h) : 0;
    for (Raster& r : pic.rasters) {
        if (r.texture && Same(r, qw, qh, 0, whole)) {
            r.lastUsed = _frame;
            return &r;
        }
    }
    Raster r;
    r.reqW = qw, r.reqH = qh, r.whole = whole;
    r.firstSeen = r.lastUsed = _frame;
    if (!Rasterise(name, pic, r)) return nullptr;
    return &pic.rasters.emplace_back(std::move(r));
}

std::size_t PictureCache::Count() const {
    std::size_t n = 0;
    for (const auto& [k, p] : _pictures)
        for (const Raster& r : p.rasters) n += r.texture != nullptr;
    return n;
}

void PictureCache::EndFrame() {
    // Under the limit, only sizes noted once and never seen again are dropped.
    const bool full = Count() > kCacheSoftLimit;
    for (auto& [k, p] : _pictures) {
        std::erase_if(p.rasters, [&](const Raster& r) {
            if ((r.texture && !full) || r.lastUsed + kCacheKeepFrames >= _frame) return false;
            if (r.job && _worker) _worker->Drop(r.job);
            return true;
        });
    }
}

TexturePtr PictureCache::Placeholder(const std::function<std::uint32_t(int x, int y)>& pixel, int size) {
    const SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) px[y * (s->pitch / 4) + x] = pixel(x, y);
    return TextureFromSurface(_renderer, s.get(), _format);
}

SDL_Texture* PictureCache::Checker() {
    if (_checker) return _checker.get();
    _checker = Placeholder([](int x, int y) { return ((x / 2 + y / 2) % 2) ? 0xFFFF00FFu : 0xFF202020u; }, 8);
    if (_checker) SDL_SetTextureScaleMode(_checker.get(), SDL_ScaleModeNearest);
    return _checker.get();
}

SDL_Texture* PictureCache::Disc() {
    if (_disc) return _disc.get();
    constexpr int n = 64;
    _disc = Placeholder(
        [](int x, int y) {
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((1.0f - d) * 3.0f, 0.0f, 1.0f);
            return (Uint32(a * 255) << 24) | 0x00FFFFFFu;
        },
        n);
    if (_disc) SDL_SetTextureBlendMode(_disc.get(), SDL_BLENDMODE_BLEND);
    return _disc.get();
}

}  // namespace puffkin
