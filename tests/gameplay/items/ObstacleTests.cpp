/*
 * Checks obstacle geometry, spikes and movement on the headless playfield from ItemsFixture.h.
 * Tests mostly go through Spawn, which copies a template and gives it a lane and a mark. The sizes
 * can be read straight away, but the halves grow their spikes only when a frame runs, so the spike
 * tests step once first. The scrolling test calls Run beforehand so that the speed is constant,
 * while gliding between lanes works without a running level. Expected values are world units
 * derived from the screen height H(), the level's note width and the gap.
 */
#include <algorithm>
#include <cmath>

#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "tests/gameplay/items/ItemsFixture.h"

namespace puffkin::test {
namespace {

using MarkType = LevelSO::MarkType;
using Side = ObstacleHalf::Side;

// The gap is 0.11 of the screen height, so 1.1 of the 10 world units, narrower than the 2 units
// the other avatar tests use by default.
struct ObstacleTest : ItemsTest {
    // The avatar is not the controller's here: an obstacle running into it does not end the level.
    void SetUp() override { Build(0.11f, 0.06f, {"C4", "E4", "G4"}, false); }
    // Init must follow Instantiate, because a copy without a lane and mark neither scrolls nor
    // grows spikes. The engine owns the object, so the returned reference is dead once the
    // obstacle has left the screen or been destroyed. The lane alone decides the height; the midi
    // number is 60 throughout.
    Obstacle& Spawn(MarkType type, int lane, std::uint32_t length, bool wide = false) {
        GameObject& copy = engine.Instantiate(*(wide ? templates.wideObstacle : templates.obstacle));
        Obstacle* o = copy.GetComponent<Obstacle>();
        o->Init(lane, Mark(type, 60, length));
        return *o;
    }
    // The room a half reserves for its spikes, counted over both opposite edges together: one
    // spike width per edge, hence the factor two. It is measured on the template so that the
    // expected sizes follow the artwork.
    float SpikeMargin() const {
        return 2 * templates.obstacle->FindChild("Upper")
                       ->GetComponent<ObstacleHalf>()
                       ->_spikeTemplates[0]
                       ->bounds()
                       .width();
    }
};

// Lengths 0 and 1 both give one unit of 2.1, so a zero length counts as one note, and length 3
// gives 6.3. On top of the block, size() adds the spike margin in width for both kinds, but in
// height only for a fixed obstacle, because a movable one has no spikes facing the gap.
TEST_F(ObstacleTest, WidthFollowsTheMarkLengthAndHalvesLeaveTheHoleFree) {
    const float unit = level->noteLength() * level->speed();  // 2.1
    const float g = SpikeMargin();
    struct Case {
        MarkType type;
        std::uint32_t length;
        float width;
    } cases[] = {
        {MarkType::Obstacle, 0, unit},
        {MarkType::Obstacle, 1, unit},
        {MarkType::Obstacle, 3, 3 * unit},
        {MarkType::MovableObstacle, 1, unit},
    };
    for (const Case& c : cases) {
        // Marks of two notes or more use the wide template; the expectations below are the same
        // for both templates.
        Obstacle& o = Spawn(c.type, 1, c.length, c.length >= 2);
        const bool movable = c.type == MarkType::MovableObstacle;
        SCOPED_TRACE(testing::Message() << "length " << c.length << (movable ? " movable" : ""));
        EXPECT_EQ(o.isMovable(), movable);
        for (ObstacleHalf* half : {o._upperObstacle, o._lowerObstacle}) {
            const Rect block = half->_blockSpriteRenderer->bounds();
            EXPECT_NEAR(block.width(), c.width, 1e-4);
            EXPECT_NEAR(block.height(), H(), 1e-4);  // one screen tall
            EXPECT_NEAR(half->size().x, c.width + g, 1e-4);
            EXPECT_NEAR(half->size().y, H() + (movable ? 0 : g), 1e-4);
            // The block starts at the obstacle's x.
            EXPECT_NEAR(block.xMin, o.transform().position().x, 1e-4);
            // Trigger box: a little smaller than block plus spikes.
            const Rect box = half->_boxCollider->bounds();
            // Against size(), which adds a full margin g, the box keeps only 0.66 g in width, so a
            // graze of the outermost spike tips does not count as a touch.
            EXPECT_NEAR(box.width(), c.width + 0.66f * g, 1e-4);
            // Without gap spikes the movable box is even shorter than its block, by 0.33 g.
            EXPECT_NEAR(box.height(), H() + (movable ? -0.33f : 0.66f) * g, 1e-4);
            EXPECT_TRUE(half->gameObject().CompareTag("Obstacle"));
        }
        // The size boxes of the halves leave exactly holeSize around the gap's centre.
        const float y = o.transform().position().y;
        // size() is centred on the half's transform, so the edge towards the gap lies half a
        // height below the upper half's position and half a height above the lower one's.
        const float upperEdge = o._upperObstacle->transform().position().y - o._upperObstacle->size().y / 2;
        const float lowerEdge = o._lowerObstacle->transform().position().y + o._lowerObstacle->size().y / 2;
        EXPECT_NEAR(upperEdge - y, gc->holeSize() / 2, 1e-4);
        EXPECT_NEAR(y - lowerEdge, gc->holeSize() / 2, 1e-4);
        // Each case removes its obstacle at once, so no leftovers overlap the next one.
        engine.DestroyImmediate(o.gameObject());
    }
}

TEST_F(ObstacleTest, SpawnsOnItsLaneAtTheRightEdge) {
    Obstacle& mid = Spawn(MarkType::Obstacle, 1, 1);
    EXPECT_NEAR(mid.transform().position().y, (Top() + Bottom()) / 2, 1e-5);
    EXPECT_NEAR(mid.transform().position().x, W() / 2, 1e-5);
    Obstacle& low = Spawn(MarkType::Obstacle, 0, 1);
    // Lane 0 is the bottom lane. Its centre is half of a third of the play height above the lower
    // bound, hence the division by six.
    EXPECT_NEAR(low.transform().position().y, Bottom() + (Top() - Bottom()) / 6, 1e-5);
    EXPECT_EQ(low.level(), 0);
}

// Measures the distance between the trigger boxes rather than the drawn blocks, since the boxes
// decide a touch. It must exceed 1.0, the deflated 0.5 plus 0.5 of slack, and stay below the
// inflated 2.
TEST_F(ObstacleTest, DeflatedPuffkinFitsTheGapAndInflatedDoesNot) {
    // With the shipped settings: gap 1.1, deflated avatar 0.5, inflated 2.
    EXPECT_NEAR(gc->holeSize(), 1.1f, 1e-5);
    Obstacle& o = Spawn(MarkType::Obstacle, 1, 1);
    const float gapTop = o._upperObstacle->_boxCollider->bounds().yMin;
    const float gapBottom = o._lowerObstacle->_boxCollider->bounds().yMax;
    EXPECT_GT(gapTop - gapBottom, puffkin->implodedHeight() + 0.5f);
    EXPECT_LT(gapTop - gapBottom, puffkin->explodedHeight());
}

TEST_F(ObstacleTest, FixedObstacleSpikesLineEveryTouchableEdge) {
    Obstacle& o = Spawn(MarkType::Obstacle, 1, 1);
    Frames(1);  // the halves add their spikes on their first frame
    for (ObstacleHalf* half : {o._upperObstacle, o._lowerObstacle}) {
        const bool up = half->placement() == ObstacleHalf::Placement::Up;
        const Rect block = half->_blockSpriteRenderer->bounds();
        const auto& spikes = half->spikes();
        ASSERT_FALSE(spikes.empty());
        // Room for thirty spikes, the limit per edge, on three edges: the one facing the gap and
        // the two sides.
        EXPECT_LE(spikes.size(), std::size_t(90));
        std::vector<const Sprite*> gapSpikes;
        for (const Sprite* s : spikes) {
            const Rect b = s->bounds();
            // Every spike overlaps its edge by a twentieth of its size.
            const bool onGapEdge = up ? std::fabs(b.yMax - block.yMin) < 0.06f * b.height() + 1e-4f
                                      : std::fabs(b.yMin - block.yMax) < 0.06f * b.height() + 1e-4f;
            // The horizontal check drops side spikes near the corner, which could otherwise pass
            // for gap spikes. The 0.06 tolerance is slightly wider than the overlap of a
            // twentieth.
            if (onGapEdge && b.xMin >= block.xMin - 1e-4f && b.xMax <= block.xMax + 1e-4f) gapSpikes.push_back(s);
        }
        ASSERT_FALSE(gapSpikes.empty());
        // Spread so that the last gap spike ends flush with the block's right end.
        float right = -1e9f;
        for (const Sprite* s : gapSpikes) right = std::max(right, s->bounds().xMax);
        EXPECT_NEAR(right, block.xMax, 1e-4);
        // Tips stay inside the margin: they end about holeSize/2 from the gap's centre.
        const float centre = o.transform().position().y;
        for (const Sprite* s : gapSpikes) {
            const float tip = up ? s->bounds().yMin : s->bounds().yMax;
            // With the gap of 1.1, each tip lies between 0.55 and 0.60 from the centre: never
            // inside the hole, and not so far out that the drawn gap looks larger than it is.
            EXPECT_GE(std::fabs(tip - centre), gc->holeSize() / 2 - 1e-4f);
            EXPECT_LT(std::fabs(tip - centre), gc->holeSize() / 2 + 0.05f);
        }
        // Side spikes of a fixed obstacle run from the gap to just past the screen edge.
        float reach = up ? -1e9f : 1e9f;
        for (const Sprite* s : spikes) {
            const Rect b = s->bounds();
            // Only spikes left of the block count here, and the one furthest from the gap sets the
            // reach. Without such a spike the starting value of one billion stays and the check
            // fails.
            if (b.center().x < block.xMin) reach = up ? std::max(reach, b.center().y) : std::min(reach, b.center().y);
        }
        if (up) EXPECT_GE(reach, ScreenService::TopRight().y);
        else EXPECT_LE(reach, ScreenService::BottomLeft().y);
    }
    // The lower half mirrors the upper one: its gap spikes point up, the upper ones down.
    EXPECT_NEAR(std::cos(o._lowerObstacle->transform().rotation() * kDegToRad), -1.0f, 1e-5);
}

// Its height changes during play, so a movable obstacle carries side spikes only, along the whole
// block. The 29 per side stay below the limit of thirty, so the limit does not cut the column
// short.
TEST_F(ObstacleTest, MovableObstacleHasNoGapSpikesAndSideSpikesCoverTheBlock) {
    Obstacle& o = Spawn(MarkType::MovableObstacle, 1, 1);
    Frames(1);
    for (ObstacleHalf* half : {o._upperObstacle, o._lowerObstacle}) {
        const Rect block = half->_blockSpriteRenderer->bounds();
        for (const Sprite* s : half->spikes()) {
            const Rect b = s->bounds();
            EXPECT_TRUE(b.xMax <= block.xMin + 0.06f * b.width() + 1e-4f ||
                        b.xMin >= block.xMax - 0.06f * b.width() - 1e-4f)
                << "a spike on the edge facing the gap";
        }
        EXPECT_EQ(half->spikes().size(), std::size_t(2 * 29)) << "both sides, the block's full height";
    }
}

// A block 10 units tall would need about 200 spikes of 0.05 laid end to end. The template is
// swapped before the half's Init, and no frame runs, so the count comes from this single AddSpikes
// call.
TEST_F(ObstacleTest, EdgeStopsAtThirtySpikes) {
    // Tiny spikes would take hundreds to cover a block one screen tall.
    GameObject& tiny = engine.CreateTemplate("TinySpike");
    auto& sprite = tiny.AddComponent<Sprite>();
    sprite.size = {0.05f, 0.05f};
    GameObject& copy = engine.Instantiate(*templates.obstacle);
    Obstacle* o = copy.GetComponent<Obstacle>();
    o->_upperObstacle->_spikeTemplates = {&sprite};
    o->_upperObstacle->Init(Mark(MarkType::MovableObstacle, 60, 1), ObstacleHalf::Placement::Up);
    o->_upperObstacle->AddSpikes(Side::LeftUp);
    EXPECT_EQ(o->_upperObstacle->spikes().size(), std::size_t(ObstacleHalf::kMaxSpikesPerSide));
    EXPECT_FALSE(o->_upperObstacle->IsInsideScreen({0, 0}, Side(17)));
}

// Because Run has brought the level to full speed, the frame of the exit can be computed from the
// distance travelled.
TEST_F(ObstacleTest, ScrollsAtTheSpeedAndReportsOnceWhenFullyOff) {
    Run();
    Obstacle& o = Spawn(MarkType::Obstacle, 0, 1);
    int reported = 0;
    o.onObstacleDestroyed += [&](Obstacle& which) {
        ++reported;
        EXPECT_EQ(&which, &o);
        // Reported only once the left edge is a whole size beyond the left screen edge.
        EXPECT_LE(which.transform().position().x - float(kDt) * gc->speed(),
                  ScreenService::BottomLeft().x - which.size().x + 1e-4f);
    };
    // The id is kept because the reference o must not be used after the obstacle is gone; IsAlive
    // needs only the id.
    const ObjectId id = o.gameObject().id();
    const float x0 = o.transform().position().x;
    Frames(1);
    EXPECT_NEAR(x0 - o.transform().position().x, float(kDt) * level->speed(), 1e-4);
    // Just before the edge it is still there.
    const float travel = x0 - (ScreenService::BottomLeft().x - o.size().x);
    const int frames = int(std::ceil(travel / (float(kDt) * level->speed())));
    // One frame has already run, so this stops two frames before the computed exit. The five
    // frames after it end three frames past it, which leaves room for rounding on both sides.
    Frames(frames - 3);
    EXPECT_TRUE(engine.IsAlive(id));
    EXPECT_EQ(reported, 0);
    Frames(5);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(engine.IsAlive(id));
}

// Both kinds get the same ChangeLevel call, but only the movable one reacts. It glides at the
// avatar's own move speed, and the exact comparison with the lane height holds because the last
// step is cut to the remaining distance.
TEST_F(ObstacleTest, MovableGlidesToItsNewLaneWithoutOvershoot) {
    Obstacle& movable = Spawn(MarkType::MovableObstacle, 0, 1);
    Obstacle& fixed = Spawn(MarkType::Obstacle, 0, 1);
    movable.ChangeLevel(2, 3);
    fixed.ChangeLevel(2, 3);
    EXPECT_EQ(movable.level(), 2);
    const float start = movable.transform().position().y;
    Frames(1);
    EXPECT_NEAR(movable.transform().position().y - start, float(kDt) * puffkin->moveSpeed(), 1e-4);
    Frames(60);
    EXPECT_EQ(movable.transform().position().y, LaneY(2));
    EXPECT_EQ(fixed.transform().position().y, LaneY(0));
    // A step shorter than one frame's glide lands exactly.
    movable.ChangeLevel(2, 3);
    // At 10 units a second one frame covers about 0.17, far more than the 0.01 left here.
    movable.transform().SetPosition(movable.transform().position().x, LaneY(2) - 0.01f);
    Frames(1);
    EXPECT_EQ(movable.transform().position().y, LaneY(2));
}

// The level is running at full speed, so only the absent Init call keeps the copy in place. Its
// halves also add no spikes, although thirty frames pass.
TEST_F(ObstacleTest, UninitialisedCopyStaysPut) {
    Run();
    GameObject& copy = engine.Instantiate(*templates.obstacle, Vec3{1, 2, 0});
    Frames(30);
    EXPECT_EQ(copy.transform().position(), (Vec3{1, 2, 0}));
    EXPECT_TRUE(copy.GetComponent<Obstacle>()->_upperObstacle->spikes().empty());
}

}  // namespace
}  // namespace puffkin::test
