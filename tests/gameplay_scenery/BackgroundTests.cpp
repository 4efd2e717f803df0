/*
 * Checks that a background picture is fitted to the screen and then scrolls as an endless row of
 * tiles. The fitting tests run one body over a table of screen and picture shapes, and compare the
 * bounds after one frame with values computed from the table. The scrolling tests put a fitter and
 * a mover on one tile, let the mover add copies under the same parent, and look at the row from
 * left to right. Speed is 0 until StartScrolling() is called.
 */
#include <algorithm>
#include <ostream>
#include <vector>

#include "gameplay/PlaneFitter.h"
#include "gameplay/PlaneMover.h"
#include "tests/gameplay_scenery/SceneryFixture.h"

using namespace puffkin;
using namespace puffkin::test;

namespace {

struct FitCase {
    const char* what;
    int pixelW, pixelH;
    Vec2 size;   // picture size at scale 1
    Vec2 scale;  // initial scale
    bool keepAspect;
    float relativeHeight;
    bool snapToTop;
    float expectedWidthFactor;  // expected width / screen width; 0: keep aspect at the fitted height
};

// Names the case in the test's name; printed as bytes it held a pointer, a new name every build.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

class FitterTest : public SceneryTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitterTest, FitsHeightCoversWidthAndAlignsToTheEdges) {
    const FitCase& c = GetParam();
    backend.Resize(c.pixelW, c.pixelH);
    GameObject& o = engine.CreateObject("Layer");
    // An off-centre start, so that the edge checks below can pass only if the fitter really moved
    // the picture.
    o.transform().SetPosition(Vec3{3, -2, 0});
    o.transform().SetLocalScale(Vec3{c.scale.x, c.scale.y, 1});
    auto& fitter = o.AddComponent<PlaneFitter>();
    fitter._spriteRenderer = &AddPicture(o, c.size);
    fitter._keepAspectRatio = c.keepAspect;
    fitter._relativeHeight = c.relativeHeight;
    fitter._snapToTop = c.snapToTop;
    Frames(1);

    const Vec2 screen = Screen();
    const Rect b = fitter._spriteRenderer->bounds();
    const float wantedHeight = screen.y * c.relativeHeight;
    EXPECT_NEAR(b.height(), wantedHeight, 1e-4) << c.what;
    // The factor applied to the initial scale to reach the wanted height. On a screen 10 high, the
    // 2 x 2 picture scaled by (2, 0.5) is 1 high, so k = 10, the y scale ends at 5 and the width
    // is 10 * 2 * 2 = 40.
    const float k = wantedHeight / (c.size.y * c.scale.y);
    // This holds for the stretched cases too: widening a narrow picture changes the x scale alone,
    // and the height stays as asked.
    EXPECT_NEAR(o.transform().localScale().y, k * c.scale.y, 1e-5) << c.what;
    const float expectedWidth = c.expectedWidthFactor > 0 ? screen.x * c.expectedWidthFactor : k * c.size.x * c.scale.x;
    EXPECT_NEAR(b.width(), expectedWidth, 1e-3) << c.what;
    EXPECT_GE(b.width(), screen.x - 1e-3) << c.what << ": a fitted picture always spans the screen";
    EXPECT_NEAR(b.xMin, BottomLeft().x, 1e-3) << c.what;
    if (c.snapToTop) {
        EXPECT_NEAR(b.yMax, TopRight().y, 1e-4) << c.what;
    } else {
        EXPECT_NEAR(b.yMin, BottomLeft().y, 1e-4) << c.what;
    }
    EXPECT_FLOAT_EQ(o.transform().position().z, 0) << c.what;
}

// At 1920 x 1080 the screen is 17.8 x 10 units. A 4 x 1 picture at half height is 20 wide and
// keeps its aspect; a 1 x 1 picture would be only 5 wide, so it is stretched to 17.8. At 2560 x
// 1080 the screen is 23.7 wide, which a 2 x 1 picture at full height (20) no longer covers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitterTest,
    ::testing::Values(
        FitCase{"aspect kept, wider than the screen", 1920, 1080, {4, 1}, {1, 1}, true, 0.5f, false, 0},
        FitCase{"aspect kept, top edge", 1920, 1080, {4, 1}, {1, 1}, true, 0.5f, true, 0},
        FitCase{"aspect kept, scaled beforehand", 1920, 1080, {2, 2}, {2, 0.5f}, true, 1.0f, false, 0},
        FitCase{"aspect kept but too narrow: stretched to the screen", 1920, 1080, {1, 1}, {1, 1}, true, 0.5f, true, 1},
        FitCase{"too narrow and shrunk in height: still the whole width",
                1920,
                1080,
                {2, 20},
                {1, 1},
                true,
                1.0f,
                false,
                1},
        FitCase{"aspect free: exactly the screen", 1920, 1080, {4, 1}, {1, 1}, false, 0.3f, false, 1},
        FitCase{"aspect free on a portrait screen", 1080, 1920, {1, 3}, {1, 1}, false, 0.6f, true, 1},
        FitCase{"aspect kept on a very wide screen: stretched", 2560, 1080, {2, 1}, {1, 1}, true, 1.0f, false, 1}));

// Background tiles under one parent, left to right.
std::vector<GameObject*> Tiles(GameObject& layer) {
    // Skips children that are destroyed but still listed, and sorts by x so that neighbours in the
    // result are neighbours on screen. The pointers don't own the tiles, so callers fetch the list
    // again after each frame in which a tile may have gone.
    std::vector<GameObject*> out;
    for (auto& ch : layer.children())
        if (!ch->isDestroyed() && ch->GetComponent<PlaneMover>()) out.push_back(ch.get());
    std::sort(out.begin(), out.end(),
              [](GameObject* a, GameObject* b) { return a->transform().position().x < b->transform().position().x; });
    return out;
}

struct BackgroundTest : SceneryTest {
    // A fitted, scrolling layer of pictures `size` at scale 1, full screen height.
    GameObject& AddLayer(Vec2 size, float coefficient) {
        GameObject& layer = engine.CreateObject("Layer");
        GameObject& tile = engine.CreateObject("Tile", &layer);
        Sprite& s = AddPicture(tile, size);
        auto& fitter = tile.AddComponent<PlaneFitter>();
        // Fitter and mover share one Sprite, so the mover works with the bounds that the fitter
        // has set.
        fitter._spriteRenderer = &s;
        fitter._relativeHeight = 1.0f;
        auto& mover = tile.AddComponent<PlaneMover>();
        mover._spriteRenderer = &s;
        mover._speedCoeficient = coefficient;
        return layer;
    }
};

TEST_F(BackgroundTest, StandsStillWithoutSpeedEvenWithItsEndOnScreen) {
    // Narrower than the screen after fitting is impossible, so use a mover alone.
    GameObject& layer = engine.CreateObject("Layer");
    GameObject& tile = engine.CreateObject("Tile", &layer);
    auto& mover = tile.AddComponent<PlaneMover>();
    // A picture 2 wide lies well inside the screen, so its end is in view from the start; only the
    // zero speed keeps a successor from being made.
    mover._spriteRenderer = &AddPicture(tile, {2, 2});
    Frames(120);
    EXPECT_EQ(gc->speed(), 0);
    EXPECT_EQ(Tiles(layer).size(), 1u);
    EXPECT_FALSE(mover.ancestorCreated());
    EXPECT_EQ(tile.transform().position().x, 0);
}

TEST_F(BackgroundTest, MovesAtItsFractionOfTheGameSpeed) {
    StartScrolling();
    GameObject& slow = AddLayer({4, 1}, 0.25f);
    GameObject& fast = AddLayer({4, 1}, 1.0f);
    Frames(1);  // fitted and first step
    // Measured after the first frame, because fitting also shifts x. Index 0 stays the same tile
    // during the run, since successors are placed to its right.
    const float slowX = Tiles(slow)[0]->transform().position().x;
    const float fastX = Tiles(fast)[0]->transform().position().x;
    const int n = 30;
    Frames(n);
    const float t = float(n * kDt);
    EXPECT_NEAR(slowX - Tiles(slow)[0]->transform().position().x, kLevelSpeed * 0.25f * t, 1e-3);
    EXPECT_NEAR(fastX - Tiles(fast)[0]->transform().position().x, kLevelSpeed * 1.0f * t, 1e-3);
}

TEST_F(BackgroundTest, MakesExactlyOneAbuttingSuccessorWhenItsEndEntersTheScreen) {
    StartScrolling();
    GameObject& layer = AddLayer({4, 1}, 1.0f);  // 40 x 10 after fitting
    Frames(1);
    GameObject* first = Tiles(layer)[0];
    auto* mover = first->GetComponent<PlaneMover>();
    const ObjectId firstId = first->id();
    int frames = 0;
    // The tile spans -8.9 to 31.1, so its end comes into view after about 22.2 units. The frame
    // limit keeps a mover that makes no successor from looping forever, and the ASSERT after the
    // loop tells the two endings apart.
    while (!mover->ancestorCreated() && frames < 2000) {
        EXPECT_EQ(Tiles(layer).size(), 1u);
        Frames(1);
        ++frames;
    }
    ASSERT_TRUE(mover->ancestorCreated());
    const Rect firstBounds = first->GetComponent<Sprite>()->bounds();
    EXPECT_LE(firstBounds.xMax, TopRight().x);
    // An end further inside than one frame's travel would mean that the successor came late and
    // left a gap on the right.
    EXPECT_GT(firstBounds.xMax, TopRight().x - kLevelSpeed * float(kDt) - 1e-4f) << "made on the frame it entered";

    // Abutting on every frame until the first tile leaves, and still one successor only.
    while (engine.IsAlive(firstId)) {
        auto tiles = Tiles(layer);
        // Has to stop the test on failure, because tiles[1] is read next.
        ASSERT_EQ(tiles.size(), 2u);
        Rect a = tiles[0]->GetComponent<Sprite>()->bounds(), b = tiles[1]->GetComponent<Sprite>()->bounds();
        EXPECT_NEAR(a.xMax, b.xMin, 1e-3);
        EXPECT_FLOAT_EQ(a.yMin, b.yMin);
        EXPECT_FLOAT_EQ(a.height(), b.height()) << "the copy keeps the fitted size and is not fitted again";
        Frames(1);
    }
    auto tiles = Tiles(layer);
    // One tile is right here: when the first leaves at x = -8.9, its successor reaches to 31.1, so
    // its own end is still off screen and it has made no copy yet.
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_LE(tiles[0]->GetComponent<Sprite>()->bounds().xMin, BottomLeft().x);
}

TEST_F(BackgroundTest, TilingCoversTheScreenWithoutHolesForAsLongAsItScrolls) {
    StartScrolling();
    struct Layer {
        GameObject* obj;
        float coefficient;
    };
    // 17.8 x 10 screen: tiles of 20, 10 (widened to the screen) and 60 world units.
    std::vector<Layer> layers = {
        {&AddLayer({2, 1}, 1.5f), 1.5f}, {&AddLayer({1, 1}, 1.0f), 1.0f}, {&AddLayer({6, 1}, 2.0f), 2.0f}};
    Frames(1);
    const Vec2 screen = Screen();
    for (int frame = 0; frame < 60 * 40; ++frame) {
        Frames(1);
        for (const Layer& l : layers) {
            auto tiles = Tiles(*l.obj);
            ASSERT_FALSE(tiles.empty());
            const float w = tiles[0]->GetComponent<Sprite>()->bounds().width();
            // Bounds the row so that tiles can't pile up: 17.8 / 20 + 2 allows 2 tiles, 17.8 / 60
            // + 2 also 2, and tiles as wide as the screen 3.
            ASSERT_LE(float(tiles.size()), screen.x / w + 2) << "frame " << frame;
            EXPECT_LE(tiles.front()->GetComponent<Sprite>()->bounds().xMin, BottomLeft().x + 1e-3f);
            // The right end has one frame of this layer's own travel as slack; a layer with
            // coefficient 2 gets twice that of one with 1.
            EXPECT_GE(tiles.back()->GetComponent<Sprite>()->bounds().xMax,
                      TopRight().x - kLevelSpeed * l.coefficient * float(kDt) - 1e-3f)
                << "frame " << frame;
            for (std::size_t i = 1; i < tiles.size(); ++i) {
                ASSERT_NEAR(tiles[i - 1]->GetComponent<Sprite>()->bounds().xMax,
                            tiles[i]->GetComponent<Sprite>()->bounds().xMin, 2e-3)
                    << "frame " << frame;
                // A tile with a neighbour on its right has made its successor; the last one is
                // left out, as it may still be waiting.
                EXPECT_TRUE(tiles[i - 1]->GetComponent<PlaneMover>()->ancestorCreated());
            }
        }
    }
}

}  // namespace
