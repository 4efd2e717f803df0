#pragma once
// Turning a picture file into pixels: read (an SVG at a size), orient, trim the transparent margin.
// It touches no renderer, so it can run beside the frame loop: RasterWorker does that on a thread
// of its own, so a new size of a big picture costs the frame nothing but the texture upload.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/sdl/SdlResources.h"

namespace puffkin {

// Orientation baked into a raster: quarter turns counter-clockwise (0-3), plus 4 when mirrored
// left to right before turning.
constexpr int kMirrored = 4;

struct RasterRequest {
    std::string path;                        // file to read
    std::shared_ptr<const std::string> svg;  // an SVG's text (null: any other picture file)
    int reqW = 0, reqH = 0;                  // size before turning (an SVG's; 0: its own)
    int orient = 0;
    bool whole = false;  // keep the transparent margin (tiles)
};

// The visible part of the picture, and where it sits in the full fullW x fullH box.
struct PreparedRaster {
    SurfacePtr surface;  // ARGB8888
    int fullW = 0, fullH = 0;
    int ox = 0, oy = 0, w = 0, h = 0;
    bool opaque = false;  // every pixel fully opaque
    std::string error;    // why there is no surface
};

PreparedRaster PrepareRaster(const RasterRequest& request);

// Flips and turns a 32-bit surface by whole quarter turns; null when out of memory.
SurfacePtr OrientedSurface(const SDL_Surface& src, int orient);

class RasterWorker {
public:
    // Without threads (a browser build without them) nothing is started and Available() is false.
    RasterWorker();
    ~RasterWorker();
    RasterWorker(const RasterWorker&) = delete;
    RasterWorker& operator=(const RasterWorker&) = delete;

    bool Available() const;
    // Queues a request; the id names it in Take and Drop.
    std::uint64_t Submit(RasterRequest request);
    // The finished raster, once; nothing while it is still being made.
    std::optional<PreparedRaster> Take(std::uint64_t id);
    // Forgets a request whose raster is no longer wanted.
    void Drop(std::uint64_t id);
    // Blocks until every queued request is finished (tests, and before a screenshot).
    void WaitIdle();

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::deque<std::pair<std::uint64_t, RasterRequest>> _queue;
    std::unordered_map<std::uint64_t, PreparedRaster> _done;
    std::uint64_t _next = 1;
    std::uint64_t _busy = 0;  // id being made, 0 when none
    bool _dropBusy = false;
    bool _stop = false;
    std::thread _thread;
};

}  // namespace puffkin
