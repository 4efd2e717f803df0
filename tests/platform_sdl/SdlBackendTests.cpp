#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/sdl/PictureCache.h"
#include "platform/system/Log.h"
#include "tests/platform_sdl/SdlOwned.h"

namespace puffkin {
namespace {

namespace fs = std::filesystem;

struct Pixel {
    int r, g, b;
};

// Reads pixels back from a written PNG.
class Png {
public:
    explicit Png(const std::string& path) : _s(sdltest::LoadArgb(path)) {}
    bool Ok() const { return _s != nullptr; }
    int W() const { return _s->w; }
    int H() const { return _s->h; }
    Pixel At(int x, int y) const {
        const Uint32 p = sdltest::PixelAt(*_s, x, y);
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }

private:
    sdltest::Surface _s;
};

int LinesWith(const std::string& log, const std::string& word) {
    int n = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        if (log.substr(start, end - start).find(word) != std::string::npos) ++n;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return n;
}

class SdlBackendTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    void SetUp() override {
        _dir = fs::temp_directory_path() / ("puffkin-sdl-test-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
        std::ofstream(_dir / "box.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="10" height="10" fill="#00ff00"/></svg>)";
        std::ofstream(_dir / "broken.png") << "not a picture";
        Debug::StartCapture();
    }
    void TearDown() override {
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
        fs::remove_all(_dir);
    }
    std::unique_ptr<SdlBackend> Make(int w = 320, int h = 200) {
        auto b = std::make_unique<SdlBackend>(SdlBackendOptions::Offscreen(w, h, _dir.string()));
        EXPECT_TRUE(b->Ok()) << b->Error();
        return b;
    }
    std::string Shot(SdlBackend& b, const DrawList& list, const CameraView& cam = {}) {
        const std::string path = (_dir / "shot.png").string();
        EXPECT_TRUE(b.SaveScreenshot(list, cam, path));
        return path;
    }
    static CameraView Black() {
        CameraView c;
        c.clear = {0, 0, 0, 1};
        return c;
    }
    static DrawItem RectAt(float x, float y, float w, float h, Color c) {
        DrawItem d;
        d.kind = DrawItem::Kind::Rect;
        d.x = x, d.y = y, d.width = w, d.height = h;
        d.color = c;
        return d;
    }
    fs::path _dir;
};

TEST_F(SdlBackendTest, OffscreenScreenshotHasWindowSizeAndContent) {
    auto b = Make(320, 200);
    EXPECT_EQ(b->PixelWidth(), 320);
    EXPECT_EQ(b->PixelHeight(), 200);
    DrawList list{RectAt(0, 0, 2, 2, {1, 0, 0, 1})};
    b->RequestScreenshot((_dir / "frame.png").string());
    EXPECT_EQ(b->ScreenshotResult(), SdlBackend::ScreenshotState::Pending);
    b->Present(list, Black());
    EXPECT_EQ(b->ScreenshotResult(), SdlBackend::ScreenshotState::Written);
    Png png((_dir / "frame.png").string());
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.W(), 320);
    EXPECT_EQ(png.H(), 200);
    // halfHeight 5: 20 pixels a unit, so the 2x2 rect covers 40x40 pixels in the middle.
    EXPECT_EQ(png.At(160, 100).r, 255);
    EXPECT_EQ(png.At(160 + 25, 100).r, 0);
    EXPECT_EQ(png.At(5, 5).r, 0);
}

TEST_F(SdlBackendTest, CameraMapsWorldToPixelsWithYUp) {
    auto b = Make(400, 200);                                 // 20 px a unit, W = 20 units
    DrawList list{RectAt(-9.5f, 4.5f, 1, 1, {1, 1, 1, 1})};  // top-left corner
    Png png(Shot(*b, list, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(10, 10).r, 255);
    EXPECT_EQ(png.At(10, 190).r, 0);
    EXPECT_EQ(png.At(390, 10).r, 0);

    // The camera's own rotation turns the world the other way; screen-space items stay put.
    CameraView cam = Black();
    cam.rotation = 90;
    DrawItem ui = RectAt(-9.5f, 4.5f, 1, 1, {0, 0, 1, 1});
    ui.screenSpace = true;
    list = {RectAt(4, 0, 1, 1, {1, 1, 1, 1}), ui};
    Png turned(Shot(*b, list, cam));
    // World (4, 0) seen by a camera turned 90 degrees counter-clockwise lies below the centre.
    EXPECT_EQ(turned.At(200, 100 + 80).r, 255);
    EXPECT_EQ(turned.At(200 + 80, 100).r, 0);
    EXPECT_EQ(turned.At(10, 10).b, 255);
}

TEST_F(SdlBackendTest, TintOpacityAndRotation) {
    auto b = Make(200, 200);
    DrawItem bar = RectAt(0, 0, 8, 0.5f, {1, 1, 1, 1});
    bar.rotation = 90;  // now vertical
    DrawList list{bar, RectAt(-3, -3, 2, 2, {1, 0, 0, 0.5f})};
    Png png(Shot(*b, list, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(100, 30).r, 255);   // along the turned bar
    EXPECT_EQ(png.At(170, 100).r, 0);    // where it lay before turning
    const Pixel half = png.At(40, 160);  // the half-transparent red square
    EXPECT_NEAR(half.r, 128, 3);
    EXPECT_EQ(half.g, 0);
}

TEST_F(SdlBackendTest, SvgSpritesAreRasterisedAtTheirDrawnSizeAndTinted) {
    auto b = Make(200, 200);
    DrawItem s;
    s.image = "box.svg";
    s.width = 4, s.height = 4;
    s.color = {1, 0, 1, 1};  // green art tinted magenta comes out black
    DrawItem plain = s;
    plain.x = -4, plain.y = -4, plain.width = plain.height = 2;
    plain.color = {1, 1, 1, 1};
    Png png(Shot(*b, {s, plain}, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(100, 100).g, 0);
    EXPECT_EQ(png.At(20, 180).g, 255);
    // Another size: drawn from a raster already there the first time (a scale tween passes
    // through sizes it never shows again), rasterised once it is seen again; both stay cached.
    const auto before = b->CachedTextures();
    s.width = s.height = 6;
    b->Present({s}, Black());
    EXPECT_EQ(b->CachedTextures(), before);
    b->Present({s}, Black());
    EXPECT_EQ(b->CachedTextures(), before + 1);
    b->Present({s}, Black());
    EXPECT_EQ(b->CachedTextures(), before + 1);
}

// Art with a red top-left quarter on green, and a transparent right half: where red lands shows
// how the picture was turned or mirrored, and the transparent half must let the background through.
TEST_F(SdlBackendTest, QuarterTurnsMirroringAndTransparencyMatchTheArt) {
    std::ofstream(_dir / "corner.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<rect x="0" y="0" width="10" height="20" fill="#00ff00"/><rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";
    std::ofstream(_dir / "solid.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<rect x="0" y="0" width="20" height="20" fill="#0000ff"/></svg>)";
    auto b = Make(200, 200);  // 20 px a unit: a 4-unit sprite covers 80x80 pixels in the middle
    struct Case {
        float rotation;
        bool flip;
        int redX, redY;      // a pixel expected red
        int clearX, clearY;  // a pixel expected to show the blue background
    };
    // Quarter (pixel) offsets from the centre: left/top at -20, right/bottom at +20.
    const Case cases[] = {
        {0, false, -20, -20, 20, 0},  {90, false, -20, 20, 0, -20},  {180, false, 20, 20, -20, 0},
        {-90, false, 20, -20, 0, 20}, {0, true, 20, -20, -20, 0},    {90, true, -20, -20, 0, 20},
        {270, false, 20, -20, 0, 20}, {360, false, -20, -20, 20, 0},
    };
    for (const Case& c : cases) {
        DrawItem back;
        back.image = "solid.svg";
        back.width = back.height = 10;
        DrawItem s;
        s.image = "corner.svg";
        s.width = s.height = 4;
        s.rotation = c.rotation;
        s.flipX = c.flip;
        Png png(Shot(*b, {back, s}, Black()));
        ASSERT_TRUE(png.Ok());
        const Pixel red = png.At(100 + c.redX, 100 + c.redY);
        EXPECT_EQ(red.r, 255) << c.rotation << " " << c.flip;
        EXPECT_EQ(red.b, 0) << c.rotation << " " << c.flip;
        const Pixel clear = png.At(100 + c.clearX, 100 + c.clearY);
        EXPECT_EQ(clear.b, 255) << c.rotation << " " << c.flip;
        EXPECT_EQ(clear.g, 0) << c.rotation << " " << c.flip;
        // The opaque background copied without blending still covers the screen's corners, and
        // at half opacity it is blended over the clear colour.
        EXPECT_EQ(png.At(2, 2).b, 255);
    }
    DrawItem faint;
    faint.image = "solid.svg";
    faint.width = faint.height = 10;
    faint.color = {1, 1, 1, 0.5f};
    Png half(Shot(*b, {faint}, Black()));
    ASSERT_TRUE(half.Ok());
    EXPECT_NEAR(half.At(100, 100).b, 128, 3);
}

// Drawn pixel for pixel: a sprite whose edges fall on whole pixels fills exactly its pixels, and
// two sprites side by side at a fractional position leave no gap between them.
TEST_F(SdlBackendTest, SpritesAreCopiedPixelForPixelWithoutSeams) {
    auto b = Make(200, 200);  // 20 px a unit
    DrawItem s;
    s.image = "box.svg";
    s.width = s.height = 2;  // 40 px: from 80 to 119
    Png png(Shot(*b, {s}, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(80, 80).g, 255);
    EXPECT_EQ(png.At(119, 119).g, 255);
    EXPECT_EQ(png.At(79, 100).g, 0);
    EXPECT_EQ(png.At(120, 100).g, 0);
    for (float shift : {0.013f, 0.027f, 0.031f, 0.049f}) {
        DrawItem left = s, right = s;
        left.width = right.width = left.height = right.height = 2.01f;  // the art keeps its aspect
        left.x = -1.005f + shift;
        right.x = 1.005f + shift;
        Png pair(Shot(*b, {left, right}, Black()));
        ASSERT_TRUE(pair.Ok());
        for (int x = 85; x < 115; ++x) ASSERT_EQ(pair.At(x, 100).g, 255) << shift << " " << x;
    }
}

// Art drawn at another aspect than its own is rasterised at the drawn box, not stretched from a
// raster of its own aspect: edges stay sharp and the box is covered to its last column.
TEST_F(SdlBackendTest, ArtDrawnAtAnotherAspectIsRasterisedSharplyAtThatBox) {
    std::ofstream(_dir / "halves.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
<rect x="0" y="0" width="5" height="10" fill="#ff0000"/><rect x="5" y="0" width="5" height="10" fill="#ffffff"/></svg>)";
    auto b = Make(200, 200);  // 20 px a unit
    for (const float width : {8.0f, 3.0f}) {
        SCOPED_TRACE(width);
        DrawItem s;
        s.image = "halves.svg";
        s.width = width, s.height = 2;  // 160 (or 60) x 40 pixels, centred
        Png png(Shot(*b, {s}, Black()));
        ASSERT_TRUE(png.Ok());
        const int left = 100 - int(width * 10), right = 100 + int(width * 10) - 1;
        int blurred = 0;
        for (int x = left; x <= right; ++x) {
            const Pixel p = png.At(x, 100);
            EXPECT_EQ(p.r, 255) << x;
            if (p.g > 10 && p.g < 245) ++blurred;
        }
        EXPECT_LE(blurred, 1);
        EXPECT_EQ(png.At(left, 100).g, 0);
        EXPECT_EQ(png.At(right, 100).g, 255);
        EXPECT_EQ(png.At(left - 1, 100).r, 0);
        EXPECT_EQ(png.At(right + 1, 100).r, 0);
    }
}

// With background rasters a new size of a picture on screen is made beside the frame loop: until
// it is there a neighbouring size stands in, so no frame goes without the picture.
TEST_F(SdlBackendTest, NewSizesAreRasterisedInTheBackgroundWhileANeighbourStandsIn) {
    SdlBackendOptions o = SdlBackendOptions::Offscreen(200, 200, _dir.string());  // 20 px a unit
    o.backgroundRasters = true;
    SdlBackend b(o);
    ASSERT_TRUE(b.Ok()) << b.Error();
    DrawItem s;
    s.image = "box.svg";
    s.width = s.height = 2;
    b.Present({s}, Black());
    const auto first = b.CachedTextures();
    s.width = s.height = 5;  // 100 px: from 50 to 149
    bool arrived = false;
    for (int frame = 0; frame < 500 && !arrived; ++frame) {
        Png png(Shot(b, {s}, Black()));
        ASSERT_TRUE(png.Ok());
        ASSERT_EQ(png.At(52, 100).g, 255) << frame;
        ASSERT_EQ(png.At(147, 147).g, 255) << frame;
        ASSERT_EQ(png.At(47, 100).g, 0) << frame;
        arrived = b.CachedTextures() == first + 1;
        // Seen twice, the size is queued; made in the frame it would have been first+1 here.
        if (frame == 1) {
            EXPECT_FALSE(arrived);
        }
        if (!arrived) SDL_Delay(2);
    }
    EXPECT_TRUE(arrived);
    Png png(Shot(b, {s}, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(50, 50).g, 255);
    EXPECT_EQ(png.At(149, 149).g, 255);
    EXPECT_EQ(png.At(150, 100).g, 0);
}

TEST_F(SdlBackendTest, TiledSpriteCoversItsWholeArea) {
    auto b = Make(200, 200);
    DrawItem s;
    s.image = "box.svg";
    s.width = 9, s.height = 1;
    s.tileWidth = 1;
    Png png(Shot(*b, {s}, Black()));
    ASSERT_TRUE(png.Ok());
    for (int x = 12; x < 188; x += 8) ASSERT_EQ(png.At(x, 100).g, 255) << x;
    EXPECT_EQ(png.At(100, 120).g, 0);
}

TEST_F(SdlBackendTest, ClippedItemsDrawOnlyInsideTheirClipRectangle) {
    auto b = Make(320, 200);  // 20 px a unit; x from -8 to 8, y from -5 to 5
    auto clipTo = [](DrawItem d, float xMin, float yMin, float xMax, float yMax) {
        d.clip = true;
        d.clipXMin = xMin, d.clipYMin = yMin, d.clipXMax = xMax, d.clipYMax = yMax;
        return d;
    };
    DrawItem box;
    box.image = "box.svg";
    box.x = -4, box.y = 0, box.width = 4, box.height = 4;
    DrawItem dot;
    dot.kind = DrawItem::Kind::Particle;
    dot.x = 5, dot.y = 3, dot.width = dot.height = 1;
    DrawList list{clipTo(box, -8, 0, 8, 5),                                // upper half only
                  clipTo(RectAt(4, -2, 4, 2, {1, 0, 0, 1}), 3, -5, 8, 5),  // its left unit cut off
                  clipTo(dot, -8, -5, 0, 5),                               // wholly outside: nothing
                  RectAt(0, -4, 2, 1, {0, 0, 1, 1})};                      // after them: unclipped
    Png png(Shot(*b, list, Black()));
    ASSERT_TRUE(png.Ok());
    EXPECT_EQ(png.At(80, 70).g, 255) << "inside the clip";
    EXPECT_EQ(png.At(80, 130).g, 0) << "below the clip line";
    EXPECT_EQ(png.At(80, 98).g, 255);
    EXPECT_EQ(png.At(80, 102).g, 0);
    EXPECT_EQ(png.At(225, 140).r, 255);
    EXPECT_EQ(png.At(215, 140).r, 0) << "left of x = 3";
    EXPECT_EQ(png.At(260, 40).r + png.At(260, 40).g + png.At(260, 40).b, 0);
    EXPECT_EQ(png.At(145, 180).b, 255) << "an item without a clip draws whole again";
    EXPECT_EQ(png.At(175, 180).b, 255);
}

TEST_F(SdlBackendTest, MissingPictureLogsOnceAndDrawsAPlaceholder) {
    auto b = Make(200, 200);
    DrawItem s;
    s.image = "nowhere/fish.svg";
    s.width = s.height = 6;
    DrawItem broken = s;
    broken.image = "broken.png";
    broken.x = 3;
    DrawList list{s, broken};
    for (int i = 0; i < 5; ++i) b->Present(list, Black());
    Png png(Shot(*b, list, Black()));
    const std::string log = Debug::TakeCaptured();
    EXPECT_EQ(LinesWith(log, "fish.svg"), 1) << log;
    EXPECT_NE(log.find("broken.png"), std::string::npos) << log;
    // Magenta squares where the sprite would be.
    bool magenta = false;
    for (int y = 50; y < 150; y += 3)
        for (int x = 50; x < 150; x += 3) {
            const Pixel p = png.At(x, y);
            magenta |= p.r == 255 && p.g == 0 && p.b == 255;
        }
    EXPECT_TRUE(magenta);
}

// A raster wider than the renderer's textures (a song row on a big canvas) is kept, scaled down
// to fit, never replaced by the placeholder; what fits is uploaded as it is.
TEST_F(SdlBackendTest, RastersBiggerThanTheTextureLimitAreScaledToFit) {
    std::ofstream(_dir / "row.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="4" viewBox="0 0 40 4">
<rect x="0" y="0" width="40" height="4" fill="#00ff00"/></svg>)";
    const SurfacePtr target{SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888)};
    const RendererPtr renderer{SDL_CreateSoftwareRenderer(target.get())};
    ASSERT_TRUE(renderer);
    PictureCache cache(
        renderer.get(), [this](const std::string& n) { return (_dir / n).string(); }, false);
    cache.SetMaxTextureSide(100);
    struct Case {
        int w, h, texW, texH;
    } cases[] = {{80, 8, 80, 8}, {400, 40, 100, 10}, {1000, 10, 100, 1}};
    for (const Case& c : cases) {
        // A new size is made when it is asked for in a second frame.
        const Raster* r = nullptr;
        for (int frame = 0; frame < 2 && !r; ++frame) {
            cache.BeginFrame();
            r = cache.Exact("row.svg", c.w, c.h, 0, false);
        }
        ASSERT_TRUE(r && r->texture) << c.w;
        EXPECT_EQ(r->fullW, c.w);
        int tw = 0, th = 0;
        SDL_QueryTexture(r->texture.get(), nullptr, nullptr, &tw, &th);
        EXPECT_EQ(tw, c.texW) << c.w;
        EXPECT_EQ(th, c.texH) << c.w;
        // The copy holds the picture, not an empty or magenta one.
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer.get());
        const SDL_Rect dst{0, 0, 64, 64};
        SDL_RenderCopy(renderer.get(), r->texture.get(), nullptr, &dst);
        const Uint32 p = sdltest::PixelAt(*target, 32, 32);
        EXPECT_EQ(p & 0xFFFFFFu, 0x00FF00u) << c.w;
    }
    EXPECT_FALSE(cache.Failed("row.svg"));
    EXPECT_EQ(LinesWith(Debug::TakeCaptured(), "row.svg"), 0);
}

TEST_F(SdlBackendTest, TextIsDrawnAlignedAndCached) {
    auto b = Make(400, 200);
    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.text = "Puffkin";
    t.fontSize = 2;  // 40 pixels a line
    t.x = -10;
    t.align = -1;  // starts at the left edge
    Png png(Shot(*b, {t}, Black()));
    ASSERT_TRUE(png.Ok());
    int lit = 0, minX = 400, maxX = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (png.At(x, y).r > 128) {
                ++lit;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(lit, 200);
    EXPECT_LT(minX, 12);
    EXPECT_GT(maxX, 80);
    EXPECT_LT(maxX, 260);
    const auto cached = b->CachedTextures();
    b->Present({t}, Black());
    EXPECT_EQ(b->CachedTextures(), cached);
    EXPECT_EQ(Debug::TakeCaptured().find("font"), std::string::npos);
}

// A browser switches to a font with more scripts once it has come: texts drawn before are drawn
// anew with it, not kept from the first font.
TEST_F(SdlBackendTest, TextsAreDrawnAnewWithTheFontSwitchedTo) {
    const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!std::filesystem::exists(mono)) GTEST_SKIP() << mono << " is missing (fonts-dejavu-core)";
    auto b = Make(400, 100);
    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.text = "iiiiiiii";
    t.fontSize = 1;
    t.x = -10;
    t.align = -1;
    auto inkWidth = [&] {
        Png png(Shot(*b, {t}, Black()));
        int minX = 400, maxX = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x)
                if (png.At(x, y).r > 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        return maxX - minX;
    };
    const int sans = inkWidth();
    b->UseFont(mono);
    const int monospaced = inkWidth();
    EXPECT_GT(sans, 20);
    EXPECT_GT(monospaced, sans * 3 / 2) << "a monospaced i is twice as wide";
    EXPECT_EQ(b->CachedTextures(), 1u) << "the first font's text is gone";
}

// A screen full of changing labels (a score counting up) must not keep a texture for every value
// it ever showed; what a few screens use stays however long it goes unused.
TEST_F(SdlBackendTest, TextCacheIsBoundedAndKeepsWhatFitsUnderItsLimit) {
    auto b = Make(200, 100);
    auto label = [](int n) {
        DrawItem t;
        t.kind = DrawItem::Kind::Text;
        t.text = std::to_string(n);
        return t;
    };
    DrawList few;
    for (int i = 0; i < 10; ++i) few.push_back(label(i));
    b->Present(few, Black());
    for (int frame = 0; frame < 200; ++frame) b->Present({}, Black());
    EXPECT_EQ(b->CachedTextures(), 10u) << "under the limit nothing is dropped";

    DrawList many;
    for (int i = 0; i < 400; ++i) many.push_back(label(1000 + i));
    b->Present(many, Black());
    EXPECT_EQ(b->CachedTextures(), 400u) << "over the limit, what went long unused is dropped";
    for (int frame = 0; frame < 130; ++frame) b->Present({}, Black());
    EXPECT_LE(b->CachedTextures(), 256u);
    const auto kept = b->CachedTextures();
    b->Present(few, Black());  // made anew where dropped, never twice
    b->Present(few, Black());
    EXPECT_LE(b->CachedTextures(), kept + 10);
}

TEST_F(SdlBackendTest, MissingFontLogsAndTextStillShows) {
    SdlBackendOptions o = SdlBackendOptions::Offscreen(200, 200);
    o.fontPath = (_dir / "no-such-font.ttf").string();
    SdlBackend b(o);
    DrawItem t;
    t.kind = DrawItem::Kind::Text;
    t.text = "Hello";
    t.fontSize = 1;
    b.Present({t}, Black());
    b.Present({t}, Black());
    const std::string log = Debug::TakeCaptured();
    EXPECT_NE(log.find("no-such-font.ttf"), std::string::npos) << log;
    EXPECT_EQ(LinesWith(log, "no-such-font.ttf"), 1) << log;
}

TEST_F(SdlBackendTest, TranslatesSdlInput) {
    auto b = Make(400, 200);
    std::vector<InputEvent> events;
    b->PumpEvents(events);
    events.clear();

    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30, e.button.y = 40;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    push(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;  // not a click
    push(e);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = SDL_TOUCH_MOUSEID;  // the mouse copy of a touch: the finger event counts
    push(e);
    e = SDL_Event{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.5f, e.tfinger.y = 0.25f;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = 2;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    push(e);
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.repeat = 1;  // held keys report once
    push(e);
    e.key.repeat = 0;
    push(e);
    // The window out of sight or out of focus, and the back button: each is one event.
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    for (auto w : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED,
                   SDL_WINDOWEVENT_FOCUS_GAINED}) {
        e.window.event = Uint8(w);
        push(e);
    }
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;
    push(e);
    e = SDL_Event{};
    e.type = SDL_QUIT;
    push(e);

    b->PumpEvents(events);
    using T = InputEvent::Type;
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0].type, T::PointerDown);
    EXPECT_EQ(events[0].pointerId, 0);
    EXPECT_FLOAT_EQ(events[0].x, 30);
    EXPECT_FLOAT_EQ(events[0].y, 40);
    EXPECT_EQ(events[1].type, T::PointerUp);
    EXPECT_EQ(events[2].type, T::PointerDown);
    EXPECT_GT(events[2].pointerId, 0);
    EXPECT_FLOAT_EQ(events[2].x, 200);
    EXPECT_FLOAT_EQ(events[2].y, 50);
    EXPECT_EQ(events[3].type, T::Wheel);
    EXPECT_FLOAT_EQ(events[3].wheelY, -2);
    EXPECT_EQ(events[4].key, Key::F11);
    EXPECT_EQ(events[5].key, Key::Escape);
    for (int i = 6; i < 9; ++i) EXPECT_EQ(events[i].type, T::FocusLost) << i;
    EXPECT_EQ(events[9].type, T::Back);
    EXPECT_EQ(events[10].type, T::Quit);
    EXPECT_FALSE(b->IsFullscreen());  // F11 is the engine's to act on
}

// Takes software drawing at a size of its own, as the browser's canvas does at the device's pixels.
class CanvasAtItsOwnSize final : public PixelSink {
public:
    int w = 300, h = 150;
    std::vector<std::uint8_t> pixels;
    int shownW = 0, shownH = 0, shown = 0;
    void Size(int& width, int& height) const override { width = w, height = h; }
    void Show(const void* rgba, int width, int height) override {
        const auto* p = static_cast<const std::uint8_t*>(rgba);
        pixels.assign(p, p + std::size_t(width) * std::size_t(height) * 4);
        shownW = width, shownH = height;
        ++shown;
    }
    std::array<int, 4> At(int x, int y) const {
        const std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(shownW) + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(SdlBackendTest, SoftwareDrawingGoesToAPixelSinkAtItsSizeAndTouchesLandWhereDrawn) {
    CanvasAtItsOwnSize canvas;
    SdlBackendOptions o;
    o.width = 100, o.height = 50;  // the window in points: a third of the sink's pixels
    o.softwareRenderer = true;
    o.pixelSink = &canvas;
    o.audio = false;
    o.contentDir = _dir.string();
    SdlBackend b(o);
    ASSERT_TRUE(b.Ok()) << b.Error();
    EXPECT_EQ(b.PixelWidth(), 300);
    EXPECT_EQ(b.PixelHeight(), 150);
    // halfHeight 5 at 150 pixels: 15 a unit, so the 2x2 rect is 30x30 pixels in the middle.
    const DrawList list{RectAt(0, 0, 2, 2, {1, 0, 0, 1})};
    b.Present(list, Black());
    ASSERT_EQ(canvas.shown, 1);
    EXPECT_EQ(canvas.shownW, 300);
    EXPECT_EQ(canvas.shownH, 150);
    using Rgba = std::array<int, 4>;
    EXPECT_EQ(canvas.At(150, 75), (Rgba{255, 0, 0, 255}));  // RGBA bytes, opaque, as a canvas takes them
    EXPECT_EQ(canvas.At(150 + 20, 75), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(canvas.At(3, 3), (Rgba{0, 0, 0, 255}));

    // A touch in the middle of the window is the middle of the picture, not its corner (SDL maps
    // a touch through the render target's size while one is set).
    std::vector<InputEvent> events;
    b.PumpEvents(events);
    events.clear();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    e.tfinger.x = 0.5f, e.tfinger.y = 0.25f;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    b.PumpEvents(events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::Type::PointerDown);
    EXPECT_FLOAT_EQ(events[0].x, 150);
    EXPECT_FLOAT_EQ(events[0].y, 37.5f);

    // The sink grows (a turned phone, a bigger window): the next frame is drawn at its new size.
    canvas.w = 600, canvas.h = 300;
    EXPECT_EQ(b.PixelWidth(), 600);
    b.Present(list, Black());
    EXPECT_EQ(canvas.shownW, 600);
    EXPECT_EQ(canvas.shownH, 300);
    EXPECT_EQ(canvas.At(300, 150), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(canvas.At(300 + 40, 150), (Rgba{0, 0, 0, 255}));
}

TEST_F(SdlBackendTest, WithoutAudioDeviceTheMixerStillEndsVoices) {
    auto b = Make();
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 48000;
    clip->samples.assign(480, 0.5f);  // 10 ms
    const auto id = b->GetMixer().Play(clip);
    EXPECT_TRUE(b->GetMixer().IsPlaying(id));
    std::vector<InputEvent> events;
    const double start = b->NowSeconds();
    while (b->NowSeconds() - start < 0.05) {
        b->PumpEvents(events);
        SDL_Delay(5);
    }
    EXPECT_FALSE(b->GetMixer().IsPlaying(id));
}

// Every part gives back what it took, so a backend can be made again after one closes (a
// tool that renders several sheets, a test after a test) and nothing of SDL is left running.
TEST_F(SdlBackendTest, ClosingGivesBackEverySubsystemAndANewBackendDrawsAgain) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    for (int round = 0; round < 2; ++round) {
        SdlBackendOptions o = SdlBackendOptions::Offscreen(80, 60, _dir.string());
        o.audio = true;  // the dummy driver, where there is one
        o.backgroundRasters = true;
        SdlBackend b(o);
        ASSERT_TRUE(b.Ok()) << b.Error();
        DrawList list;
        DrawItem box;
        box.image = "box.svg";
        box.width = box.height = 4;
        list.push_back(box);
        DrawItem label;
        label.kind = DrawItem::Kind::Text;
        label.text = "Hi";
        label.y = -3;
        list.push_back(label);
        const Png shot(Shot(b, list, Black()));
        ASSERT_TRUE(shot.Ok());
        const Pixel centre = shot.At(40, 30);
        EXPECT_EQ(centre.g, 255) << "round " << round;
        EXPECT_GE(b.CachedTextures(), 1u);
        std::vector<InputEvent> events;
        b.PumpEvents(events);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(SdlBackendTest, UnknownMicrophoneIsReportedAndTheGameGoesOn) {
    SdlMicrophone mic("no such microphone 1234");
    const bool started = mic.Start(1, 16000);
    const std::string log = Debug::TakeCaptured();
    EXPECT_NE(log.find("no such microphone 1234"), std::string::npos) << log;
    if (!started) {
        EXPECT_FALSE(mic.IsRecording());
        EXPECT_EQ(mic.SampleCount(), 0);
        std::vector<float> data{1, 2};
        mic.GetData(data);
        EXPECT_TRUE(data.empty());
    } else {
        EXPECT_EQ(mic.SampleCount(), 16000);  // fell back to the default device
        mic.End();
    }
    EXPECT_FALSE(mic.IsRecording());
}

}  // namespace
}  // namespace puffkin
