/*
 * Checks a line of decorations that is filled from templates at a fixed spacing and kept filled
 * while it scrolls. The manager spawns copies as children of its own object until the newest lies
 * beyond the right edge; each decoration sizes itself, stands on the line, moves left and removes
 * itself past the left edge. The tests add templates, then a line that uses them, then run frames
 * and read the children in spawn order.
 */
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "gameplay/EnvironmentManager.h"
#include "gameplay/EnvironmentObject.h"
#include "tests/gameplay_scenery/SceneryFixture.h"

using namespace puffkin;
using namespace puffkin::test;

namespace {

struct DecorationTest : SceneryTest {
    // Both pointers follow the latest AddLine call and are null before it, so Live() needs a line
    // first.
    GameObject* line = nullptr;
    EnvironmentManager* manager = nullptr;

    // The image name also names the template, which lets ImageOf() tell which template a spawned
    // copy came from. Heights are fractions of the screen, and range is the spread to both sides:
    // 0.2 with 0.05 gives 0.15 to 0.25.
    EnvironmentObject& AddTemplate(const char* image, Vec2 size, float relativeHeight, float range, bool doNotScale) {
        GameObject& t = engine.CreateTemplate(image);
        auto& d = t.AddComponent<EnvironmentObject>();
        d._spriteRenderer = &AddPicture(t, size, image);
        d._relativeHeight = relativeHeight;
        d._relativeHeightRange = range;
        d._doNotScale = doNotScale;
        return d;
    }
    EnvironmentManager& AddLine(std::vector<EnvironmentObject*> templates, float distance, float shift,
                                float coefficient = 0.5f) {
        line = &engine.CreateObject("Decorations");
        manager = &line->AddComponent<EnvironmentManager>();
        // The settings are written before the next frame runs, since the manager starts spawning
        // from them on its first frame.
        manager->_templates = std::move(templates);
        manager->_objectDistance = distance;
        manager->_relativeShift = shift;
        manager->_speedCoeficient = coefficient;
        return *manager;
    }
    // Live decorations in spawn order.
    std::vector<EnvironmentObject*> Live() const {
        // Child order serves as spawn order, so back() is the newest. The pointers are good only
        // until a frame removes the decoration.
        std::vector<EnvironmentObject*> out;
        for (auto& ch : line->children())
            if (!ch->isDestroyed())
                if (auto* d = ch->GetComponent<EnvironmentObject>()) out.push_back(d);
        return out;
    }
    static std::string ImageOf(const EnvironmentObject& d) { return d._spriteRenderer->image; }
};

TEST_F(DecorationTest, FillsTheScreenAtItsSpacingAndStandsStillWithoutSpeed) {
    auto& a = AddTemplate("a.svg", {1, 1}, 0.2f, 0.05f, false);
    auto& b = AddTemplate("b.svg", {0.5f, 1}, 0.1f, 0.0f, false);
    AddLine({&a, &b}, 3.0f, 0.1f);
    Frames(3);
    const Vec2 screen = Screen();
    const float lineY = BottomLeft().y + screen.y * 0.1f;
    EXPECT_FLOAT_EQ(manager->absolutYPosition(), lineY);
    auto live = Live();
    // At a spacing of 3 the places are -7.1, -4.1, -1.1, 1.9, 4.9, 7.9 and 10.9. With the right
    // edge at 8.9, only the last is wholly outside. The ASSERT also protects the indexing of the
    // last two entries below.
    ASSERT_GE(live.size(), 6u);  // 17.8 wide from 0.1 W: x = -7.1, -4.1, ... up to past the edge
    EXPECT_NEAR(live[0]->transform().position().x, BottomLeft().x + 0.1f * screen.x, 1e-4);
    for (std::size_t i = 1; i < live.size(); ++i)
        EXPECT_NEAR(live[i]->transform().position().x - live[i - 1]->transform().position().x, 3.0f, 1e-4);
    EXPECT_GE(live.back()->bounds().xMin, TopRight().x) << "spawned until the newest is beyond the edge";
    EXPECT_LT(live[live.size() - 2]->bounds().xMin, TopRight().x);
    for (auto* d : live) {
        EXPECT_NEAR(d->bounds().yMin, lineY, 1e-4) << "stands on the line";
        const float h = d->bounds().height() / screen.y;
        if (ImageOf(*d) == "a.svg") {
            EXPECT_GE(h, 0.15f - 1e-5f);
            EXPECT_LE(h, 0.25f + 1e-5f);
            // The picture is 1 x 1, so equal width and height show that both axes got the same
            // factor.
            EXPECT_NEAR(d->bounds().width(), d->bounds().height(), 1e-4) << "scaled evenly";
        } else {
            EXPECT_NEAR(h, 0.1f, 1e-5);
        }
        EXPECT_FLOAT_EQ(d->speedCoeficient(), 0.5f);
    }
    // Positions are compared exactly after two seconds: without speed nothing may drift, and
    // nothing may be added.
    std::vector<float> xs;
    for (auto* d : live) xs.push_back(d->transform().position().x);
    Frames(120);
    auto after = Live();
    ASSERT_EQ(after.size(), live.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i]->transform().position().x, xs[i]);
}

TEST_F(DecorationTest, KeptSizeIsStillRaisedByHalfItsHeight) {
    // A relative height of 0.5 would make this 5 units high; with doNotScale it stays 0.5 high.
    // The position is the picture's centre, so standing on the bottom edge puts it 0.25 above.
    auto& shell = AddTemplate("shell.svg", {0.7f, 0.5f}, 0.5f, 0.05f, true);
    AddLine({&shell}, 4.0f, 0.0f);
    Frames(2);
    for (auto* d : Live()) {
        EXPECT_NEAR(d->bounds().width(), 0.7f, 1e-5);
        EXPECT_NEAR(d->bounds().height(), 0.5f, 1e-5);
        EXPECT_NEAR(d->transform().position().y, BottomLeft().y + 0.25f, 1e-5);
    }
}

TEST_F(DecorationTest, UsesEveryTemplateOncePerCycle) {
    for (std::uint64_t seed : {1u, 2u, 3u, 42u, 1234u}) {
        engine.Random().Seed(seed);
        auto& a = AddTemplate("a.svg", {1, 1}, 0.1f, 0, false);
        auto& b = AddTemplate("b.svg", {1, 1}, 0.1f, 0, false);
        auto& c = AddTemplate("c.svg", {1, 1}, 0.1f, 0, false);
        // So far apart that only the start and the first frame spawn.
        AddLine({&a, &b, &c}, 1000.0f, 0.0f);
        Frames(1);
        ASSERT_EQ(Live().size(), 2u);
        // Two spawned by themselves plus seven by hand make 9, or three full cycles of three. The
        // cycle runs on across both ways of spawning: the first set of three holds the two
        // automatic ones and the first manual one.
        for (int i = 0; i < 7; ++i) ASSERT_NE(manager->FireNewObjectAtPosition({0, 0}), nullptr);
        auto live = Live();
        ASSERT_EQ(live.size(), 9u);
        for (std::size_t cycle = 0; cycle < 3; ++cycle) {
            std::set<std::string> seen;
            for (std::size_t i = 0; i < 3; ++i) seen.insert(ImageOf(*live[cycle * 3 + i]));
            EXPECT_EQ(seen.size(), 3u) << "seed " << seed << ", cycle " << cycle;
        }
        EXPECT_EQ(manager->lastFiredObject(), live.back());
        // Removes the line before the next seed adds its own; the pointer is replaced by the next
        // AddLine.
        engine.DestroyImmediate(*line);
    }
}

TEST_F(DecorationTest, ASingleTemplateRepeatsAndNoTemplatesSpawnNothing) {
    auto& a = AddTemplate("a.svg", {1, 1}, 0.1f, 0, false);
    AddLine({&a}, 1000.0f, 0.0f);
    Frames(1);
    EXPECT_NE(manager->FireNewObjectAtPosition({0, 0}), nullptr);
    EXPECT_NE(manager->FireNewObjectAtPosition({0, 0}), nullptr);
    EXPECT_EQ(Live().size(), 4u);

    // Live() now looks at this new line, so the four decorations of the first one don't count. At
    // a spacing of 1 a line with templates would have filled the screen within these frames.
    AddLine({}, 1.0f, 0.0f);
    Frames(5);
    EXPECT_TRUE(Live().empty());
    EXPECT_EQ(manager->FireNewObjectAtPosition({0, 0}), nullptr);
    EXPECT_EQ(manager->lastFiredObject(), nullptr);
}

TEST_F(DecorationTest, ScrollsAndRemovesItselfPastTheLeftEdgeWhileTheLineKeepsItsSpacing) {
    StartScrolling();
    std::vector<EnvironmentObject*> templates = {&AddTemplate("a.svg", {1, 1}, 0.2f, 0.05f, false),
                                                 &AddTemplate("b.svg", {2, 1}, 0.1f, 0.02f, false),
                                                 &AddTemplate("c.svg", {0.5f, 0.5f}, 0.1f, 0.0f, true)};
    const float coefficient = 0.75f;
    const float distance = 2.5f;
    AddLine(templates, distance, 0.05f, coefficient);
    Frames(2);
    const float step = kLevelSpeed * coefficient * float(kDt);
    const float left = BottomLeft().x;
    int removed = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        struct Seen {
            ObjectId id;
            float x, right;
        };
        // Ids and positions are copied before the step, because a decoration may be gone after it
        // and its pointer with it.
        std::vector<Seen> before;
        for (auto* d : Live()) before.push_back({d->gameObject().id(), d->transform().position().x, d->bounds().xMax});
        Frames(1);
        auto live = Live();
        for (const Seen& b : before) {
            GameObject* o = engine.FindById(b.id);
            if (!o) {
                ++removed;
                // The position was taken before the frame, so this frame's step is subtracted to
                // get where the right edge was at removal.
                EXPECT_LE(b.right - step, left + 1e-4f) << "removed only once past the left edge";
                continue;
            }
            EXPECT_NEAR(b.x - o->transform().position().x, step, 1e-4);
        }
        for (auto* d : live) EXPECT_GT(d->bounds().xMax, left) << "a decoration past the left edge is gone";
        // 17.8 / 2.5 + 3 is 10.1, so at most 10 may be alive at once.
        ASSERT_LE(float(live.size()), Screen().x / distance + 3);
        for (std::size_t i = 1; i < live.size(); ++i) {
            const float gap = live[i]->transform().position().x - live[i - 1]->transform().position().x;
            // A new decoration is placed only once the previous one has moved far enough, which
            // whole frames can overshoot by up to one step. The gap may be larger than the spacing
            // by that much, but not smaller.
            EXPECT_GE(gap, distance - 1e-3f);
            EXPECT_LE(gap, distance + step + 1e-3f);
        }
        ASSERT_FALSE(live.empty());
        EXPECT_GE(live.back()->transform().position().x, TopRight().x) << "the newest waits beyond the edge";
    }
    // Makes sure that the removal branch above really ran.
    EXPECT_GT(removed, 20);
}

}  // namespace
