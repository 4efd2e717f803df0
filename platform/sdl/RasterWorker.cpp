/*
 * Turns a raster request into trimmed ARGB8888 pixels, on the calling thread or on the worker's
 * own. PrepareRaster reads the picture, converts it, orients it, measures what shows and cuts the
 * rest away. The worker runs the same function: Submit queues a request under an id, Run makes one
 * at a time in order and files the result under that id, and Take polls for it. One mutex guards
 * the queue, the results and the flags; Run releases it while it makes a raster.
 */
#include "platform/sdl/RasterWorker.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/sdl/SvgSizing.h"

namespace puffkin {

// Browser builds without threads draw every raster in the frame that needs it.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

// The source must hold 32-bit pixels, as its pitch is divided by 4 to step in whole pixels. A 3 x
// 2 source turned once gives a 2 x 3 output whose pixel (0, 0) reads source (2, 0): the top right
// corner moves to the top left.
SurfacePtr OrientedSurface(const SDL_Surface& src, int orient) {
    const int turns = orient & 3;
    const bool mirror = (orient & kMirrored) != 0;
    const int w = src.w, h = src.h;
    const int ow = (turns & 1) ? h : w, oh = (turns & 1) ? w : h;
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) return nullptr;
    const auto* in = static_cast<const Uint32*>(src.pixels);
    auto* px = static_cast<Uint32*>(out->pixels);
    const int ip = src.pitch / 4, op = out->pitch / 4;
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            // Back from the output pixel to the (mirrored) source pixel.
            int sx, sy;
            switch (turns) {
            case 1: sx = w - 1 - y, sy = x; break;  // a quarter turn counter-clockwise
            case 2: sx = w - 1 - x, sy = h - 1 - y; break;
            case 3: sx = y, sy = h - 1 - x; break;
            default: sx = x, sy = y; break;
            }
            if (mirror) sx = w - 1 - sx;
            px[y * op + x] = in[sy * ip + sx];
        }
    }
    return out;
}

namespace {

// The picture as read from its file (an SVG stretched to the asked box in the SVG itself, so the
// raster is exactly that size); null with SDL's error set when it cannot be read.
SurfacePtr ReadPicture(const RasterRequest& request) {
    const std::string sized = request.svg ? SvgSizedTo(*request.svg, request.reqW, request.reqH) : std::string();
    if (!sized.empty()) {
        // The stream reads the string in place, so it has to be gone before the string is.
        StreamPtr rw(SDL_RWFromConstMem(sized.data(), int(sized.size())));
        return SurfacePtr(rw ? IMG_LoadSizedSVG_RW(rw.get(), request.reqW, request.reqH) : nullptr);
    }
    StreamPtr rw(SDL_RWFromFile(request.path.c_str(), "rb"));
    if (!rw) return nullptr;
    return SurfacePtr(request.svg ? IMG_LoadSizedSVG_RW(rw.get(), request.reqW, request.reqH)
                                  : IMG_Load_RW(rw.get(), 0));
}

// Fills in the box of pixels that show and whether any pixel lets the background through.
void MeasureVisible(const SDL_Surface& s, bool whole, PreparedRaster& out) {
    const auto* px = static_cast<const Uint32*>(s.pixels);
    const int pitch = s.pitch / 4;
    int x0 = s.w, y0 = s.h, x1 = -1, y1 = -1;
    bool opaque = true;
    // Row by row from both ends: a full-screen layer is millions of pixels, read at the start.
    for (int y = 0; y < s.h; ++y) {
        const Uint32* row = px + y * pitch;
        int first = 0;
        while (first < s.w && (row[first] >> 24) == 0) ++first;
        if (first == s.w) {
            // An empty row is see-through, which rules out opaque, unless it has no pixels at all.
            opaque = opaque && s.w == 0;
            continue;
        }
        // Needs no lower bound: the row is known to have a visible pixel at first.
        int last = s.w - 1;
        while ((row[last] >> 24) == 0) --last;
        for (int x = 0; opaque && x < s.w; ++x) opaque = (row[x] >> 24) == 255;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    // With nothing visible x1 is still -1, so the full box is kept rather than a negative size.
    if (x1 < 0 || whole) x0 = y0 = 0, x1 = s.w - 1, y1 = s.h - 1;
    out.fullW = s.w;
    out.fullH = s.h;
    out.ox = x0;
    out.oy = y0;
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    out.opaque = opaque;
}

}  // namespace

PreparedRaster PrepareRaster(const RasterRequest& request) {
    PreparedRaster out;
    // Call it straight after the step that failed, before another SDL call can replace the error
    // text.
    auto fail = [&out]() -> PreparedRaster {
        const char* why = SDL_GetError();
        out.error = why && *why ? why : "unknown error";
        return std::move(out);
    };
    const SurfacePtr loaded = ReadPicture(request);
    if (!loaded) return fail();
    // The target's own format, so copies need no conversion.
    SurfacePtr s(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (s && request.orient != 0) s = OrientedSurface(*s, request.orient);
    if (!s) return fail();
    MeasureVisible(*s, request.whole, out);
    // Nothing to trim, so the surface is handed over without a copy.
    if (out.w == s->w && out.h == s->h) {
        out.surface = std::move(s);
        return out;
    }
    SurfacePtr part(SDL_CreateRGBSurfaceWithFormat(0, out.w, out.h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!part) return fail();
    // Blending onto the empty surface would darken half-transparent pixels; this copies colour and
    // alpha as they are.
    SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_NONE);
    SDL_Rect src{out.ox, out.oy, out.w, out.h};
    SDL_BlitSurface(s.get(), &src, part.get(), nullptr);
    out.surface = std::move(part);
    return out;
}

RasterWorker::RasterWorker() {
    if (kThreads) _thread = std::thread([this] { Run(); });
}

// A raster being made is finished before the join returns; requests still queued are abandoned.
RasterWorker::~RasterWorker() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

bool RasterWorker::Available() const { return _thread.joinable(); }

std::uint64_t RasterWorker::Submit(RasterRequest request) {
    std::uint64_t id;
    {
        std::lock_guard lock(_mutex);
        // Ids start at 1, which leaves 0 free to mean no job.
        id = _next++;
        _queue.emplace_back(id, std::move(request));
    }
    _wake.notify_one();
    return id;
}

// Does not wait. A failed read is handed out too, with a null surface and its error text.
std::optional<PreparedRaster> RasterWorker::Take(std::uint64_t id) {
    std::lock_guard lock(_mutex);
    auto it = _done.find(id);
    if (it == _done.end()) return std::nullopt;
    PreparedRaster r = std::move(it->second);
    _done.erase(it);
    return r;
}

void RasterWorker::Drop(std::uint64_t id) {
    std::lock_guard lock(_mutex);
    _done.erase(id);
    std::erase_if(_queue, [id](const auto& job) { return job.first == id; });
    // A raster in the making cannot be interrupted, so Run is told to throw it away when done.
    if (_busy == id) _dropBusy = true;
}

void RasterWorker::WaitIdle() {
    std::unique_lock lock(_mutex);
    // The job being made has already left the queue, so an empty queue alone does not mean idle.
    _idle.wait(lock, [this] { return _stop || (_queue.empty() && _busy == 0); });
}

void RasterWorker::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
        if (_stop) break;
        auto [id, request] = std::move(_queue.front());
        _queue.pop_front();
        _busy = id;
        // Cleared under the same lock that sets _busy, so a Drop of the new id cannot be lost.
        _dropBusy = false;
        lock.unlock();
        PreparedRaster r = PrepareRaster(request);
        lock.lock();
        if (!_dropBusy) _done.emplace(id, std::move(r));
        _busy = 0;
        if (_queue.empty()) _idle.notify_all();
    }
    // Lets a WaitIdle caller go even though requests may remain queued.
    _idle.notify_all();
}

}  // namespace puffkin
