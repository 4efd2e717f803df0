/*
 * Spawns bonuses, sound hints and captions from their templates and checks how they scroll,
 * animate and remove themselves, by stepping the engine a counted number of frames. Nothing
 * scrolls until Run() is called, so the tests that need movement call it before spawning. Frame
 * counts come from the distance to cover divided by the distance covered per frame, with a few
 * frames of margin around the moment an item leaves. An item destroys its own object at the end,
 * so a test copies the object's id beforehand and asks the engine about that id afterwards.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "gameplay/Bonus.h"
#include "gameplay/SoundHint.h"
#include "gameplay/TextHint.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Paths.h"
#include "platform/ui/ParticleEmitter.h"
#include "tests/gameplay/items/ItemsFixture.h"

namespace puffkin::test {
namespace {

struct ScrollingItemTest : ItemsTest {
    void SetUp() override { Build(0.2f, 0.06f, {"C4", "E4", "G4"}, false); }
    // T must sit on the template's root object, as the lookup result is used unchecked. The
    // returned reference is valid only until the item removes itself.
    template <typename T> T& Spawn(GameObject* templ, int lane) {
        T* item = engine.Instantiate(*templ).GetComponent<T>();
        item->Init(lane);
        return *item;
    }
};

TEST_F(ScrollingItemTest, ItemEntersAtTheRightEdgeAndLeavesOnceFullyOff) {
    Run();
    SoundHint& hint = Spawn<SoundHint>(templates.soundHint, 2);
    const Rect start = hint._spriteRenderer->bounds();
    EXPECT_NEAR(start.xMin, W() / 2, 1e-4);
    EXPECT_NEAR(hint.transform().position().y, LaneY(2), 1e-5);
    int reported = 0;
    const ObjectId id = hint.gameObject().id();
    // The handler still reads the sprite's bounds, so the event has to fire before the object is
    // destroyed.
    hint.onMovableSpriteDestroyed += [&](MovableSprite& which) {
        ++reported;
        EXPECT_EQ(&which, &hint);
        EXPECT_LE(which._spriteRenderer->bounds().xMax, -W() / 2 + 1e-4f);
    };
    // The left edge starts at the right screen edge and the right edge must pass the left one: a
    // full screen plus the item's own width.
    const float travel = W() + start.width();
    const int frames = int(std::ceil(travel / (float(kDt) * gc->speed())));
    // Two frames early the item must still be there; four more end two frames late, which absorbs
    // the rounding up.
    Frames(frames - 2);
    EXPECT_EQ(reported, 0);
    EXPECT_GT(hint._spriteRenderer->bounds().xMax, -W() / 2);
    Frames(4);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(engine.IsAlive(id));
}

TEST_F(ScrollingItemTest, BonusBobsBelowItsLaneAndStandsStillWithoutSpeed) {
    // Speed is 0 before a level runs: no scrolling, but the bob goes on.
    Bonus& bonus = Spawn<Bonus>(templates.bonus, 1);
    const float amplitude = bonus._relativeYMovement * H();
    EXPECT_FLOAT_EQ(bonus.laneCenter(), LaneY(1));
    const float x0 = bonus.transform().position().x;
    // Inverted start values let the first frame set both ends.
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 300; ++i) {
        Frames(1);
        const float y = bonus.transform().position().y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    // Exact equality is meant: at speed 0 the position must not drift at all.
    EXPECT_EQ(bonus.transform().position().x, x0);
    EXPECT_LE(highest, LaneY(1) + 1e-4f);
    EXPECT_GE(lowest, LaneY(1) - amplitude - 1e-4f);
    EXPECT_GT(highest - lowest, amplitude * 0.95f);
    EXPECT_EQ(bonus.level(), 1);
}

TEST_F(ScrollingItemTest, PickingRunsTheEffectOnceThenRemovesTheBonus) {
    Bonus& bonus = Spawn<Bonus>(templates.bonus, 0);
    int removed = 0;
    bonus.onMovableSpriteDestroyed += [&](MovableSprite&) { ++removed; };
    const ObjectId id = bonus.gameObject().id();
    bonus.Pick();
    // The second call must neither restart the effect nor lead to a second removal event.
    bonus.Pick();
    EXPECT_TRUE(bonus.isPicked());
    EXPECT_EQ(bonus._spriteRenderer->image, bonus._sprites[0]);
    EXPECT_TRUE(bonus._particles[0]->IsAlive());
    Frames(7);  // 0.12 s
    EXPECT_EQ(bonus._spriteRenderer->image, bonus._sprites[1]);
    EXPECT_TRUE(bonus._particles[1]->IsAlive());
    Frames(6);  // 0.22 s: the fading ring of light
    EXPECT_EQ(bonus._spriteRenderer->image, "art/bonus-pick-3.svg");
    EXPECT_TRUE(bonus._spriteRenderer->enabled());
    EXPECT_TRUE(bonus._particles[2]->IsAlive());
    Frames(17);  // 0.5 s
    EXPECT_EQ(removed, 1);
    // The event is due by frame 7 + 6 + 17 = 30; the object itself is looked up one frame later.
    Frames(1);
    EXPECT_FALSE(engine.IsAlive(id));

    // A step without a picture hides the bonus.
    Bonus& bare = Spawn<Bonus>(templates.bonus, 0);
    bare._sprites.resize(2);
    bare.Pick();
    // 13 frames reach the third step, whose picture was cut off by the resize.
    Frames(13);
    EXPECT_FALSE(bare._spriteRenderer->enabled());
}

TEST_F(ScrollingItemTest, EffectsDrawTheirParticlePictures) {
    // Every effect draws a picture of its own rather than plain discs, and every picture exists.
    std::vector<ParticleEmitter*> emitters;
    // The total of six needs each call to add to the vector rather than replace its contents.
    for (GameObject* t : {templates.bonus, templates.soundHint, &puffkin->gameObject()})
        t->GetComponentsInChildren(emitters, true);
    ASSERT_EQ(emitters.size(), 6u);  // three bursts, the sparkles, two spark sides
    for (ParticleEmitter* e : emitters) {
        EXPECT_FALSE(e->image.empty()) << e->gameObject().name();
        EXPECT_TRUE(std::filesystem::exists(ContentPath(e->image))) << e->image;
    }
    for (const std::string& picture : templates.bonus->GetComponent<Bonus>()->_sprites)
        EXPECT_TRUE(std::filesystem::exists(ContentPath(picture))) << picture;
}

TEST_F(ScrollingItemTest, BonusGoneOffScreenSkipsItsPendingSteps) {
    Run();
    Bonus& bonus = Spawn<Bonus>(templates.bonus, 0);
    int removed = 0;
    bonus.onMovableSpriteDestroyed += [&](MovableSprite&) { ++removed; };
    const float travel = W() + bonus._spriteRenderer->bounds().width();
    const int frames = int(std::ceil(travel / (float(kDt) * gc->speed())));
    Frames(frames - 10);  // picked a sixth of a second before it leaves
    bonus.Pick();
    // The removal due 0.5 s after the pick falls after the bonus has left, and a full second
    // passes it. Leaving and picking together must report one removal.
    Frames(60);
    EXPECT_EQ(removed, 1);
}

TEST_F(ScrollingItemTest, MarkerArrivesDarkSparklesThenFadesAndScrollsOn) {
    Run();
    SoundHint& hint = Spawn<SoundHint>(templates.soundHint, 0);
    EXPECT_FALSE(hint._particles->IsPlaying());
    EXPECT_FLOAT_EQ(hint.alpha(), 1.0f);
    hint.Activate();
    EXPECT_TRUE(hint._particles->IsPlaying());
    Frames(30);
    hint.Hide();
    EXPECT_FALSE(hint._particles->IsPlaying());
    Frames(30);
    // Half the alpha is gone after 30 frames, so the fade takes about a second; the tolerance is
    // just under two frames of it.
    EXPECT_NEAR(hint.alpha(), 0.5f, 0.03f);
    const float x = hint.transform().position().x;
    Frames(31);
    EXPECT_FLOAT_EQ(hint.alpha(), 0.0f);
    EXPECT_LT(hint.transform().position().x, x);
    EXPECT_TRUE(engine.IsAlive(hint.gameObject().id()));
}

TEST_F(ScrollingItemTest, CaptionScrollsFromTheRightEdgeAndRemovesItselfSilently) {
    Run();
    GameObject& copy = engine.Instantiate(*templates.textHint);
    TextHint* caption = copy.GetComponent<TextHint>();
    caption->Init("Sing!");
    EXPECT_EQ(caption->_text->text, "Sing!");
    EXPECT_EQ(copy.transform().position(), (Vec3{W() / 2, 0, 0}));
    const ObjectId id = copy.id();
    // The position is the caption's centre and its box is 1.2 screens wide. On a screen 10 wide it
    // goes from x = 5 to x = -6, which is 5 + 12 / 2 = 11.
    const float travel = W() / 2 + (W() + W() / 5) / 2;
    const int frames = int(std::ceil(travel / (float(kDt) * gc->speed())));
    Frames(frames - 2);
    EXPECT_TRUE(engine.IsAlive(id));
    Frames(3);
    EXPECT_FALSE(engine.IsAlive(id));
}

}  // namespace
}  // namespace puffkin::test
