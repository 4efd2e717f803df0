/*
 * Builds the scenery in the fixture's headless engine and checks its structure, its coverage of
 * the screen and the timed removal done by AutoDestroy. The structure test reads the layers and
 * decoration templates straight after the build, while the coverage test runs frames and collects
 * the live tiles under the scenery root through LayerTiles. Scrolling starts only once
 * PlayTutorial gives the controller a speed, so the same coverage check serves both at rest and in
 * motion. AutoDestroy::Lifetime is static and shared by the whole test program, so a test that
 * changes it has to put it back.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gameplay/AutoDestroy.h"
#include "gameplay/EnvironmentManager.h"
#include "gameplay/EnvironmentObject.h"
#include "gameplay/PlaneFitter.h"
#include "gameplay/PlaneMover.h"
#include "gameplay/Scenery.h"
#include "tests/gameplay_scenery/SceneryFixture.h"

using namespace puffkin;
using namespace puffkin::test;

namespace {

// Live tiles of every layer, grouped by picture.
std::vector<std::vector<Sprite*>> LayerTiles(const Scenery& s) {
    std::vector<std::vector<Sprite*>> out;
    // One group per configured layer, in settings order. A layer without live tiles yields an
    // empty group instead of being left out, which lets the caller detect it.
    for (const BackgroundLayerSettings& l : DefaultBackgroundLayers()) {
        std::vector<Sprite*> tiles;
        for (auto& ch : s.root->children())
            if (!ch->isDestroyed())
                if (auto* sp = ch->GetComponent<Sprite>(); sp && sp->image == l.image) tiles.push_back(sp);
        // Sorted by left edge, so neighbours in the vector are neighbours on screen and the first
        // and last tiles mark the ends of the strip.
        std::sort(tiles.begin(), tiles.end(), [](Sprite* a, Sprite* b) { return a->bounds().xMin < b->bounds().xMin; });
        out.push_back(tiles);
    }
    return out;
}

TEST_F(SceneryTest, BuildsParallaxLayersFarToNearAndAVariedDecorationLine) {
    Scenery s = BuildScenery(engine);
    ASSERT_NE(s.root, nullptr);
    ASSERT_GE(s.layers.size(), 3u);
    ASSERT_GE(s.decorationTemplates.size(), 6u);
    float previousCoefficient = 0;
    // Starts below the sorting orders in use. After the loop it holds the order of the front
    // layer, which the decorations are compared with.
    int previousOrder = -1000;
    std::set<std::string> images;
    for (GameObject* layer : s.layers) {
        auto* mover = layer->GetComponent<PlaneMover>();
        auto* fitter = layer->GetComponent<PlaneFitter>();
        auto* sprite = layer->GetComponent<Sprite>();
        ASSERT_TRUE(mover && fitter && sprite);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(sprite->image.rfind("art/background/", 0), 0u) << sprite->image;
        images.insert(sprite->image);
        EXPECT_GT(mover->_speedCoeficient, 0);
        EXPECT_LT(mover->_speedCoeficient, s.decorations->_speedCoeficient) << "the decorations are nearest";
        if (!fitter->_snapToTop) {  // the floor layers get nearer and faster in order
            EXPECT_GT(mover->_speedCoeficient, previousCoefficient);
            previousCoefficient = mover->_speedCoeficient;
        }
        EXPECT_GT(sprite->sortingOrder(), previousOrder);
        previousOrder = sprite->sortingOrder();
    }
    // The set drops duplicates, so equal sizes mean that no two layers share a picture. LayerTiles
    // tells layers apart by picture alone.
    EXPECT_EQ(images.size(), s.layers.size());
    EXPECT_LT(s.decorations->_speedCoeficient, 1.0f) << "behind the obstacles, which move at the full speed";
    for (EnvironmentObject* d : s.decorationTemplates) {
        ASSERT_NE(d->_spriteRenderer, nullptr);
        EXPECT_TRUE(d->gameObject().isTemplate());
        EXPECT_EQ(d->_spriteRenderer->image.rfind("art/decor/", 0), 0u);
        EXPECT_GT(d->_spriteRenderer->sortingOrder(), previousOrder) << "in front of the background";
        EXPECT_LT(d->_spriteRenderer->sortingOrder(), 0) << "behind the gameplay items";
        images.insert(d->_spriteRenderer->image);
    }
    EXPECT_EQ(images.size(), s.layers.size() + s.decorationTemplates.size());
}

TEST_F(SceneryTest, TheBuiltSceneryCoversTheScreenAtRestAndWhileScrolling) {
    Scenery s = BuildScenery(engine);
    Frames(2);
    const Vec2 bl = BottomLeft(), tr = TopRight();
    // An ASSERT in here leaves only the lambda, so the test goes on with the next frame.
    auto check = [&](const char* when, int frame) {
        for (const auto& tiles : LayerTiles(s)) {
            ASSERT_FALSE(tiles.empty()) << when;
            EXPECT_LE(tiles.front()->bounds().xMin, bl.x + 1e-3f) << when << " " << frame;
            EXPECT_GE(tiles.back()->bounds().xMax, tr.x) << when << " " << frame;
            // Adjacent edges must meet within 0.002 units, so an overlap fails as well as a gap.
            for (std::size_t i = 1; i < tiles.size(); ++i)
                ASSERT_NEAR(tiles[i - 1]->bounds().xMax, tiles[i]->bounds().xMin, 2e-3) << when << " " << frame;
        }
        std::size_t decorations = 0;
        for (auto& ch : s.decorations->gameObject().children()) decorations += !ch->isDestroyed();
        EXPECT_GE(decorations, 4u) << when;
        // An upper limit too, so decorations that have scrolled past cannot pile up: a screen 18
        // units wide with a distance of 3 would allow 9.
        EXPECT_LE(float(decorations), (tr.x - bl.x) / s.decorations->_objectDistance + 3) << when;
    };
    check("at rest", 0);
    gc->PlayTutorial();
    // 3600 steps of 1/60 s, one minute of scrolling, checked after each step so that a gap lasting
    // a single frame shows.
    for (int frame = 0; frame < 60 * 60; ++frame) {
        Frames(1);
        check("scrolling", frame);
    }
}

TEST_F(SceneryTest, AutoDestroyKeepsTheLifetimeItStartedWith) {
    // Only EXPECT checks follow, so a failed one still reaches the restore at the end. An ASSERT
    // would return early and leave the changed lifetime to later tests.
    const float saved = AutoDestroy::Lifetime;
    AutoDestroy::Lifetime = 1.0f;
    GameObject& o = engine.CreateObject("Bubble");
    o.AddComponent<AutoDestroy>();
    const ObjectId id = o.id();
    Frames(1);  // starts: gone one second from now
    AutoDestroy::Lifetime = 5.0f;
    GameObject& later = engine.CreateObject("Later");
    later.AddComponent<AutoDestroy>();
    const ObjectId laterId = later.id();
    // 59 frames in all, just short of the first object's second. The next three take it past 60,
    // although Lifetime now says 5.
    Frames(58);
    EXPECT_TRUE(engine.IsAlive(id));
    Frames(3);
    EXPECT_FALSE(engine.IsAlive(id));
    EXPECT_TRUE(engine.IsAlive(laterId));
    // The later object has had 61 frames and now reaches 296, under its 300 (5 s). Ten more make
    // 306.
    Frames(60 * 4 - 5);
    EXPECT_TRUE(engine.IsAlive(laterId));
    Frames(10);
    EXPECT_FALSE(engine.IsAlive(laterId));
    AutoDestroy::Lifetime = saved;
}

TEST_F(SceneryTest, AutoDestroyOfAnObjectAlreadyGoneDoesNothing) {
    GameObject& o = engine.CreateObject("Spark");
    o.AddComponent<AutoDestroy>();
    // One frame lets the component start before its object is destroyed by hand.
    Frames(1);
    engine.Destroy(o);
    Frames(120);
    EXPECT_EQ(engine.Tweens().ActiveCount(), 0u);
}

}  // namespace
