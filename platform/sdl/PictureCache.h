#pragma once
// The textures of the content's pictures: each picture kept as rasters at the pixel sizes and
// orientations it is drawn at, made in the frame that needs them or beside the frame loop, and
// dropped when unused for a while once the cache is full. Also the placeholders drawn in place of
// missing art.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/MissingFiles.h"
#include "platform/sdl/RasterWorker.h"
#include "platform/sdl/SdlResources.h"

namespace puffkin {

// One raster of a picture. Transparent margins are cut off, so copies touch only the visible part;
// (ox, oy) is where the kept part sits in the full fullW x fullH box.
struct Raster {
    TexturePtr texture;      // null: a size seen once and not rasterised yet
    int reqW = 0, reqH = 0;  // raster size before turning (0: a picture's own size)
    int fullW = 0, fullH = 0;
    int ox = 0, oy = 0, w = 0, h = 0;
    int orient = 0;
    bool whole = false;     // margins kept (tiles copy parts of it)
    bool opaque = false;    // every pixel fully opaque: copied without blending
    std::uint64_t job = 0;  // being made beside the frame loop (RasterWorker id)
    std::uint64_t firstSeen = 0, lastUsed = 0;
};

// The size in whole pixels a picture is rasterised at: never smaller than drawn, so neighbours
// placed on whole pixels overlap rather than leave a gap.
int RasterSize(float px);
// Rasterising an SVG for every size a tween passes through would be slow and would fill the
// cache, so sizes are rounded up to steps of at most about 6%; the renderer scales the rest.
int QuantiseSize(float px);

class PictureCache {
public:
    using Resolve = std::function<std::string(const std::string&)>;
    // background: new sizes of a picture already on screen are made on a thread of their own.
    PictureCache(SDL_Renderer* renderer, Resolve resolve, bool background);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    void BeginFrame() { ++_frame; }
    // Drops what has not been drawn for a while, once the cache holds many textures.
    void EndFrame();

    // The picture could not be read; it is drawn as a placeholder from then on.
    bool Failed(const std::string& name) { return PictureFor(name).failed; }
    // A raster to copy pixel for pixel: the asked size or one pixel more, turned as asked. Null
    // while it is not there yet (a size first seen this frame, or being made beside the loop).
    Raster* Exact(const std::string& name, int w, int h, int orient, bool whole);
    // The raster nearest in size with the same orientation and margins, to scale meanwhile.
    Raster* Nearest(const std::string& name, int w, int h, int orient, bool whole);
    // Unturned, at a rounded size: what a picture whose size keeps changing is drawn from.
    Raster* Bucket(const std::string& name, float w, float h, bool whole);

    // A magenta and dark checker: plainly not art, so a missing picture is seen at once.
    SDL_Texture* Checker();
    // A soft white disc for particles without art.
    SDL_Texture* Disc();

    std::size_t Count() const;  // rasters with a texture
    // The biggest texture side the renderer takes (0: no limit); read from the renderer, set by
    // tests. A raster bigger than that is scaled down to fit and drawn scaled up.
    void SetMaxTextureSide(int side) { _maxSide = side; }
    // The pixel format textures are made in (0: the picture's own): the one drawn into.
    void SetTextureFormat(std::uint32_t format) { _format = format; }

private:
    struct Picture {
        bool svg = false;
        bool failed = false;
        bool sourceRead = false;
        std::shared_ptr<const std::string> source;  // an SVG's text, read once
        std::vector<Raster> rasters;
    };
    Picture& PictureFor(const std::string& name);
    RasterRequest RequestFor(const std::string& name, Picture& pic, const Raster& r);
    bool Upload(const std::string& name, Picture& pic, PreparedRaster&& prepared, Raster& into);
    bool Rasterise(const std::string& name, Picture& pic, Raster& into);
    bool Collect(const std::string& name, Picture& pic, Raster& r);
    TexturePtr Placeholder(const std::function<std::uint32_t(int x, int y)>& pixel, int size);

    SDL_Renderer* _renderer;
    Resolve _resolve;
    std::unordered_map<std::string, Picture> _pictures;  // by content-relative name
    MissingFiles _missing;
    TexturePtr _checker, _disc;
    std::uint64_t _frame = 0;
    int _maxSide = 0;
    std::uint32_t _format = 0;
    // Last, so it stops before the rasters it may still be making for go. Null: every raster is
    // made in the frame needing it.
    std::unique_ptr<RasterWorker> _worker;
};

}  // namespace puffkin
