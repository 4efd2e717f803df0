/*
 * Runs PrepareRaster over a table of small SVG pictures held in memory. Each row supplies the
 * shapes and the whole flag for one request, then the offset, size and opacity expected back. Rows
 * share no state, so a new case needs only a new row.
 */
#include "platform/sdl/RasterWorker.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace puffkin {
namespace {

// What a raster keeps of a picture: the margins cut off (unless kept whole) and whether every
// pixel is opaque, which lets it be copied without blending.
TEST(PrepareRaster, CutsTransparentMarginsAndFindsOpaquePictures) {
    struct Case {
        const char* name;
        const char* shapes;  // in a 10 x 10 view, drawn at 20 x 20 pixels
        bool whole;
        // In output pixels, two to a view unit: a rect at (2, 4) sized 4 x 3 gives offset (4, 8)
        // and size 8 x 6.
        int ox, oy, w, h;
        bool opaque;
    };
    // Shapes without a fill are opaque black by SVG's default. Only outer margins are cut, so a
    // clear band inside stays, and an empty picture keeps its full 20 x 20.
    const Case cases[] = {
        {"filled", R"(<rect width="10" height="10"/>)", false, 0, 0, 20, 20, true},
        {"margins on every side", R"(<rect x="2" y="4" width="4" height="3"/>)", false, 4, 8, 8, 6, false},
        {"margins kept whole", R"(<rect x="2" y="4" width="4" height="3"/>)", true, 0, 0, 20, 20, false},
        {"a clear band between two parts", R"(<rect width="10" height="3"/><rect y="6" width="10" height="4"/>)", false,
         0, 0, 20, 20, false},
        {"parts at opposite corners",
         R"(<rect x="1" y="1" width="1" height="1"/><rect x="8" y="7" width="1" height="1"/>)", false, 2, 2, 16, 14,
         false},
        {"one translucent pixel row",
         R"(<rect width="10" height="10"/><rect y="5" width="10" height="0.5" fill="#fff" opacity="0"/>)", false, 0, 0,
         20, 20, true},
        {"a see-through part",
         R"(<rect width="10" height="10"/><rect y="9" width="10" height="1" fill="#fff" fill-opacity="0.5"/>)", false,
         0, 0, 20, 20, true},
        {"half see-through", R"(<rect width="10" height="5"/><rect y="5" width="10" height="5" fill-opacity="0.5"/>)",
         false, 0, 0, 20, 20, false},
        {"nothing drawn", "", false, 0, 0, 20, 20, false},
    };
    for (const Case& c : cases) {
        RasterRequest q;
        q.path = c.name;
        q.svg = std::make_shared<const std::string>(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") +
                                                    R"(viewBox="0 0 10 10">)" + c.shapes + "</svg>");
        q.reqW = q.reqH = 20;
        q.whole = c.whole;
        const PreparedRaster r = PrepareRaster(q);
        // Stops the whole test on a null surface, since the size checks below dereference it.
        ASSERT_TRUE(r.surface) << c.name << ": " << r.error;
        // The full size stays 20 x 20 even when the margins are cut.
        EXPECT_EQ(r.fullW, 20) << c.name;
        EXPECT_EQ(r.fullH, 20) << c.name;
        EXPECT_EQ(r.ox, c.ox) << c.name;
        EXPECT_EQ(r.oy, c.oy) << c.name;
        EXPECT_EQ(r.w, c.w) << c.name;
        EXPECT_EQ(r.h, c.h) << c.name;
        EXPECT_EQ(r.surface->w, c.w) << c.name;
        EXPECT_EQ(r.surface->h, c.h) << c.name;
        EXPECT_EQ(r.opaque, c.opaque) << c.name;
    }
}

}  // namespace
}  // namespace puffkin
