/*
 * Tests how objects and components live in the engine: wake order, activation, copying, deferred
 * destruction, lookup, transforms, the draw list and the stepping of time. Most tests build a
 * small hierarchy, step a few frames and compare a journal of lifecycle calls or the resulting
 * state. The journal comparisons are exact, so a call that is missing, doubled or out of order
 * fails. Because a component added before the first frame is injected later than its Awake, and
 * one added afterwards before it, the point at which a test first steps a frame matters.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/ScrollList.h"

using namespace puffkin;
using namespace puffkin::test;
using Strings = std::vector<std::string>;

TEST_F(EngineTest, LifecycleOrderInjectBeforeStartAndStartBeforeFirstUpdate) {
    Strings& j = journal;
    auto& a = engine.CreateObject("a").AddComponent<Recorder>(&j, "a");
    auto& inactive = engine.CreateObject("b");
    // Switched off before the component is added, so that Awake is held back.
    inactive.SetActive(false);
    auto& b = inactive.AddComponent<Recorder>(&j, "b");
    EXPECT_EQ(Take(j), (Strings{"a:Awake", "a:OnEnable"}));  // b sleeps: its object is inactive
    Frames(1);
    // Every registered component, inactive ones too, is injected before any Start.
    EXPECT_EQ(Take(j), (Strings{"a:Inject", "b:Inject", "a:Start"}));
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 0);
    // Activation delivers the missed Awake and OnEnable at once, while Start waits for the next
    // frame.
    inactive.SetActive(true);
    EXPECT_EQ(Take(j), (Strings{"b:Awake", "b:OnEnable"}));
    Frames(2);
    EXPECT_EQ(Take(j), (Strings{"b:Start"}));
    EXPECT_EQ(a.updates, 3);
    EXPECT_EQ(b.updates, 2);
    // After the first frame, new components are injected before their Awake.
    engine.CreateObject("c").AddComponent<Recorder>(&j, "c");
    EXPECT_EQ(Take(j), (Strings{"c:Inject", "c:Awake", "c:OnEnable"}));
}

TEST_F(EngineTest, InactiveParentStopsUpdatesOfTheWholeSubtreeAndDisabledComponentsSleep) {
    Strings& j = journal;
    auto& parent = engine.CreateObject("p");
    auto& child = parent.CreateChild("c");
    auto& r = child.AddComponent<Recorder>(&j, "c");
    Frames(1);
    parent.SetActive(false);
    // Switching off the parent leaves the child's own flag alone; just the effective state
    // changes. That is how the child comes back by itself with the parent.
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());
    Frames(3);
    EXPECT_EQ(r.updates, 1);
    parent.SetActive(true);
    r.SetEnabled(false);
    Frames(2);
    EXPECT_EQ(r.updates, 1);
    r.SetEnabled(true);
    Frames(1);
    EXPECT_EQ(r.updates, 2);
    // Awake, Inject and Start appear once. Later changes of activity or enabling repeat just the
    // OnEnable and OnDisable pair, whether the object or the component was switched.
    EXPECT_EQ(Take(j), (Strings{"c:Awake", "c:OnEnable", "c:Inject", "c:Start", "c:OnDisable", "c:OnEnable",
                                "c:OnDisable", "c:OnEnable"}));
}

TEST_F(EngineTest, InstantiateCopiesTheSubtreeWithIndependentRemappedComponents) {
    Strings& j = journal;
    auto& templ = engine.CreateTemplate("enemy");
    templ.SetTag("Obstacle");
    templ.transform().SetLocalPosition(Vec3{1, 2, 0});
    auto& root = templ.AddComponent<Recorder>(&j, "root");
    auto& kid = templ.CreateChild("kid");
    kid.transform().SetLocalPosition(Vec3{0, 1, 0});
    auto& kidRec = kid.AddComponent<Recorder>(&j, "kid");
    auto& outside = engine.CreateObject("outside");
    root.buddy = &kidRec;
    root.target = &outside;  // outside the subtree: stays
    // Points from the child up to the template's root, so the copy must point to its own root, not
    // back at the template.
    kidRec.target = &templ;
    Frames(1);
    EXPECT_TRUE(j.empty()) << "templates never wake";

    // The given position replaces the template's own (1, 2, 0). The child keeps its local offset
    // of (0, 1, 0) and so ends at (5, 1, 0).
    auto& copy = engine.Instantiate(templ, Vec3{5, 0, 0});
    EXPECT_EQ(copy.tag(), "Obstacle");
    EXPECT_FALSE(copy.isTemplate());
    ASSERT_EQ(copy.childCount(), 1u);
    auto* cRoot = copy.GetComponent<Recorder>();
    auto* cKid = copy.child(0).GetComponent<Recorder>();
    ASSERT_TRUE(cRoot && cKid);
    EXPECT_NE(cRoot, &root);
    EXPECT_EQ(cRoot->buddy, cKid);
    EXPECT_EQ(cRoot->target, &outside);
    EXPECT_EQ(cKid->target, &copy);
    EXPECT_EQ(copy.transform().position(), (Vec3{5, 0, 0}));
    EXPECT_EQ(copy.child(0).transform().position(), (Vec3{5, 1, 0}));
    // Woken parent first, after the whole copy was remapped.
    EXPECT_EQ(Take(j),
              (Strings{"root:Inject", "kid:Inject", "root:Awake", "root:OnEnable", "kid:Awake", "kid:OnEnable"}));
    // Shows that the copy has its own name and shares no state with the template's component.
    cRoot->name = "changed";
    EXPECT_EQ(root.name, "root");
    // Copying a live copy works too and keeps its active flags.
    copy.child(0).SetActive(false);
    auto& second = engine.Instantiate(copy);
    EXPECT_FALSE(second.child(0).activeSelf());
    EXPECT_TRUE(second.activeInHierarchy());
}

TEST_F(EngineTest, DestroyIsDeferredToTheEndOfTheFrameAndSafeFromCallbacks) {
    Strings& j = journal;
    // Asks for its own destruction in the middle of its Update, when removing it at once would
    // pull the object from under the running call.
    struct SelfDestroyer : ComponentOf<SelfDestroyer> {
        int updates = 0;
        GameObject* alsoDestroy = nullptr;
        void Update() override {
            ++updates;
            engine().Destroy(gameObject());
            engine().Destroy(gameObject());  // twice does nothing
            if (alsoDestroy) engine().Destroy(*alsoDestroy);
        }
    };
    auto& parent = engine.CreateObject("parent");
    auto& child = parent.CreateChild("child");
    child.AddComponent<Recorder>(&j, "child");
    auto& killer = parent.AddComponent<SelfDestroyer>();
    killer.alsoDestroy = &child;  // destroys a child after its parent: must not double free
    auto& later = engine.CreateObject("later").AddComponent<Recorder>(&j, "later");
    // Ids are kept because the references to both objects are invalid after the frame.
    ObjectId pid = parent.id(), cid = child.id();
    // Throws away the Awake and OnEnable entries from the setup.
    Take(j);
    Frames(1);
    EXPECT_EQ(later.updates, 1) << "objects after the destroyed one still step this frame";
    EXPECT_FALSE(engine.IsAlive(pid));
    EXPECT_FALSE(engine.IsAlive(cid));
    EXPECT_EQ(engine.Find("child"), nullptr);
    // The child is destroyed both through its parent and directly, yet reports OnDisable and
    // OnDestroy once.
    EXPECT_EQ(Take(j), (Strings{"child:Inject", "later:Inject", "child:Start", "later:Start", "child:OnDisable",
                                "child:OnDestroy"}));
}

TEST_F(EngineTest, DestroyFromOnDestroyAndFromTweenAndDelayedCallbacks) {
    auto& a = engine.CreateObject("a");
    auto& b = engine.CreateObject("b");
    auto& c = engine.CreateObject("c");
    const ObjectId cid = c.id();
    struct Chain : ComponentOf<Chain> {
        GameObject* next = nullptr;
        void OnDestroy() override {
            if (next) engine().Destroy(*next);
        }
    };
    a.AddComponent<Chain>().next = &b;
    // Would take six frames to complete; the delayed call below removes its target after three
    // (0.05 s at 1/60 s a frame).
    engine.Tweens().MoveX(c, 1, 0.1).OnComplete([&] { engine.Destroy(a); });
    engine.DelayedCall(
        0.05, [&] { engine.Destroy(c); }, &c);
    Frames(3);
    EXPECT_FALSE(engine.IsAlive(cid)) << "destroyed by the delayed call";
    // c went before its tween completed: the tween was cancelled with it, so a lives on.
    EXPECT_NE(engine.Find("a"), nullptr);
    // Destroying a makes its OnDestroy ask for b while a is being torn down. One frame must deal
    // with both.
    engine.Destroy(*engine.Find("a"));
    Frames(1);
    EXPECT_EQ(engine.Find("a"), nullptr);
    EXPECT_EQ(engine.Find("b"), nullptr) << "destroyed from a's OnDestroy in the same frame";
}

TEST_F(EngineTest, FindAndComponentLookupUpAndDownTheHierarchy) {
    auto& root = engine.CreateObject("root");
    auto& mid = root.CreateChild("mid");
    auto& leaf = mid.CreateChild("leaf");
    auto& s = root.AddComponent<Sprite>();
    auto& label = leaf.AddComponent<TextLabel>();
    EXPECT_EQ(engine.Find("leaf"), &leaf);
    // The search climbs past the direct parent: leaf finds the sprite two levels up.
    EXPECT_EQ(leaf.GetComponentInParent<Sprite>(), &s);
    EXPECT_EQ(root.GetComponentInChildren<TextLabel>(), &label);
    EXPECT_EQ(root.GetComponent<TextLabel>(), nullptr);
    // An inactive object in between hides the leaf from the default search; passing true includes
    // inactive ones.
    mid.SetActive(false);
    EXPECT_EQ(root.GetComponentInChildren<TextLabel>(), nullptr);
    EXPECT_EQ(root.GetComponentInChildren<TextLabel>(true), &label);
    EXPECT_EQ(engine.Find("nothing"), nullptr);
    EXPECT_TRUE(leaf.IsDescendantOf(root));
    // Out from under the inactive mid, the leaf is active again, since its own flag was never
    // changed.
    leaf.SetParent(nullptr, true);
    EXPECT_EQ(leaf.parent(), nullptr);
    EXPECT_TRUE(leaf.activeInHierarchy());
}

TEST_F(EngineTest, TransformComposesPositionScaleAndRotation) {
    auto& parent = engine.CreateObject("p");
    parent.transform().SetLocalPosition(Vec3{10, 0, 0});
    parent.transform().SetLocalScale(Vec3{2, 2, 1});
    parent.transform().SetLocalRotation(90);
    auto& child = parent.CreateChild("c");
    child.transform().SetLocalPosition(Vec3{1, 0, 0});
    // Scale comes first, then rotation, then translation: (1, 0) becomes (2, 0), turned by 90
    // degrees (0, 2), and moved by the parent (10, 2).
    Vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(child.transform().rotation(), 90, 1e-4);
    // The same steps backwards: (12, 0) less (10, 0) is (2, 0), turned back (0, -2), and divided
    // by the scale (0, -1).
    child.transform().SetPosition(Vec3{12, 0, 0});
    EXPECT_NEAR(child.transform().localPosition().x, 0, 1e-5);
    EXPECT_NEAR(child.transform().localPosition().y, -1, 1e-5);
    Vec2 s = child.transform().lossyScale();
    EXPECT_NEAR(s.x, 2, 1e-5);
    EXPECT_NEAR(s.y, 2, 1e-5);
}

// The bounds are the axis-aligned box around the transformed sprite. A square of side 2 turned by
// 45 degrees reaches half its diagonal, 1.41421, each way. Turned by 60 degrees about the vertical
// axis, a width of 2 shrinks to 2 * cos 60 = 1. A negative scale must not swap minimum and
// maximum.
TEST_F(EngineTest, SpriteBoundsAreSizeTimesScaleTimesRotation) {
    struct Case {
        Vec2 size;
        Vec3 scale;
        Vec3 euler;
        Rect expected;
    };
    const Case cases[] = {
        {{2, 1}, {1, 1, 1}, {0, 0, 0}, {-1, -0.5f, 1, 0.5f}},
        {{2, 1}, {3, 2, 1}, {0, 0, 0}, {-3, -1, 3, 1}},
        {{2, 1}, {1, 1, 1}, {0, 0, 90}, {-0.5f, -1, 0.5f, 1}},
        {{2, 2}, {1, 1, 1}, {0, 0, 45}, {-1.41421f, -1.41421f, 1.41421f, 1.41421f}},
        {{2, 1}, {1, 1, 1}, {0, 60, 0}, {-0.5f, -0.5f, 0.5f, 0.5f}},  // turned about the vertical axis
        {{2, 1}, {-1, 1, 1}, {0, 0, 0}, {-1, -0.5f, 1, 0.5f}},
    };
    for (auto& c : cases) {
        auto& o = engine.CreateObject("s");
        o.transform().SetLocalPosition(Vec3{0, 0, 0});
        o.transform().SetLocalScale(c.scale);
        o.transform().SetLocalEulerAngles(c.euler);
        auto& sp = o.AddComponent<Sprite>();
        sp.size = c.size;
        Rect b = sp.bounds();
        EXPECT_NEAR(b.xMin, c.expected.xMin, 1e-4);
        EXPECT_NEAR(b.xMax, c.expected.xMax, 1e-4);
        EXPECT_NEAR(b.yMin, c.expected.yMin, 1e-4);
        EXPECT_NEAR(b.yMax, c.expected.yMax, 1e-4);
    }
}

TEST_F(EngineTest, DrawListCarriesSpritesInOrderWithOpacityTilingAndFlip) {
    auto& back = engine.CreateObject("back");
    auto& bs = back.AddComponent<Sprite>();
    bs.image = "art/background.svg";
    bs.SetSortingOrder(-1);
    bs.drawMode = Sprite::DrawMode::Tiled;
    bs.size = {8, 2};
    bs.tileSize = {2, 2};
    // Scales the tiles along with the sprite: the width goes from 8 to 4 and the tile width from 2
    // to 1, while the heights stay.
    back.transform().SetLocalScale(Vec3{0.5f, 1, 1});
    auto& group = engine.CreateObject("group");
    // Opacity passes down to children and multiplies with their color: 0.5 * 0.8 gives the alpha
    // of 0.4 checked below.
    group.SetOpacity(0.5f);
    auto& front = group.CreateChild("front");
    front.transform().SetLocalEulerAngles(Vec3{0, 180, 30});
    auto& fs = front.AddComponent<Sprite>();
    fs.image = "art/fish.svg";
    fs.color = {1, 0, 0, 0.8f};
    auto& hidden = engine.CreateObject("hidden");
    hidden.AddComponent<Sprite>().image = "never.svg";
    hidden.SetActive(false);
    auto& text = engine.CreateObject("text").AddComponent<TextLabel>();
    text.text = "Hi";
    Frames(1);
    const DrawList& dl = backend.lastDrawList();
    // Two sprites and the text; the inactive object adds no item.
    ASSERT_EQ(dl.size(), 3u);
    EXPECT_EQ(dl[0].image, "art/background.svg");  // sorting order first
    EXPECT_NEAR(dl[0].width, 4, 1e-5);
    EXPECT_NEAR(dl[0].tileWidth, 1, 1e-5);
    EXPECT_NEAR(dl[0].tileHeight, 2, 1e-5);
    EXPECT_EQ(dl[1].image, "art/fish.svg");
    EXPECT_NEAR(dl[1].color.a, 0.4f, 1e-6);
    EXPECT_TRUE(dl[1].flipX);
    EXPECT_NEAR(dl[1].rotation, -30, 1e-3);  // mirrored first, then turned: the turn reverses
    EXPECT_EQ(dl[2].kind, DrawItem::Kind::Text);
    EXPECT_EQ(dl[2].text, "Hi");
}

// The wall clock is followed in short logic steps and drawn once: a slow display keeps the game's
// pace and step size; a long absence is one ordinary frame.
TEST_F(EngineTest, WallClockIsFollowedInShortStepsDrawnOnce) {
    struct Case {
        double elapsed;
        int steps;
        double advanced;
    };
    // Up to 0.02 s is one step and longer times are split: 0.021 takes two, 1/15 takes four, 0.5
    // takes 25. At 0.75 s the gap counts as an absence and advances a single 1/60 s frame. Zero or
    // negative time still runs one step, but the clock stands still.
    const Case cases[] = {
        {1.0 / 60, 1, 1.0 / 60}, {0.02, 1, 0.02},     {0.021, 2, 0.021}, {1.0 / 15, 4, 1.0 / 15},
        {0.5, 25, 0.5},          {0.75, 1, 1.0 / 60}, {-0.01, 1, 0.0},   {0.0, 1, 0.0},
    };
    GameObject& o = engine.CreateObject("counter");
    auto& rec = o.AddComponent<Recorder>(&journal, "c");
    // Gets injection and Start out of the way before the counting begins.
    Frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        // Counters and time run on from case to case, so each case compares differences from here.
        const int updates = rec.updates;
        const auto presents = backend.presentCount();
        const double time = engine.Time();
        EXPECT_EQ(engine.AdvanceWallClock(c.elapsed), c.steps);
        EXPECT_EQ(rec.updates - updates, c.steps);
        EXPECT_EQ(backend.presentCount() - presents, 1);
        EXPECT_NEAR(engine.Time() - time, c.advanced, 1e-12);
        EXPECT_LE(engine.DeltaTimeDouble(), Engine::kLongestLogicStep + 1e-12);
    }
}

// A copy of a running object (Instantiate) takes the settings of its components and none of what
// they were doing: no listeners, rows, particles, sound or lifecycle progress of the original.
TEST_F(EngineTest, CopiesOfRunningComponentsKeepTheirSettingsAndStartAfresh) {
    auto& source = engine.CreateObject("source");
    auto& button = source.AddComponent<Button>();
    button.hitSize = {3, 2};
    button.interactable = false;
    int clicks = 0;
    button.onClick += [&] { ++clicks; };
    auto& emitter = source.AddComponent<ParticleEmitter>();
    emitter.rate = 200;
    emitter.maxParticles = 16;
    emitter.SetSortingOrder(7);
    emitter.color = {1, 0, 0, 0.5f};
    auto& list = source.AddComponent<ScrollList>();
    list.spacing = 12;
    list.endSpacer().SetMinHeight(40);
    float scrolled = 0;
    list.onScrolled += [&](float p) { scrolled = p; };
    auto& recorder = source.AddComponent<Recorder>(&journal, "r");
    // Switched off after it has already woken on the original, so the test can tell a copied
    // setting from copied progress.
    recorder.SetEnabled(false);
    Frames(3);
    emitter.Play();
    Frames(3);
    // Without live particles on the original, the zero count on the copy would prove nothing.
    ASSERT_GT(emitter.ParticleCount(), 0u);

    GameObject& copy = engine.Instantiate(source);
    auto& b = *copy.GetComponent<Button>();
    EXPECT_EQ(b.hitSize, (Vec2{3, 2}));
    EXPECT_FALSE(b.interactable);
    EXPECT_EQ(b.onClick.ListenerCount(), 0u) << "the original's listeners stay with it";
    auto& e = *copy.GetComponent<ParticleEmitter>();
    EXPECT_EQ(e.rate, 200);
    EXPECT_EQ(e.sortingOrder(), 7);
    EXPECT_FLOAT_EQ(e.alpha(), 0.5f);
    EXPECT_FALSE(e.IsPlaying());
    EXPECT_EQ(e.ParticleCount(), 0u);
    auto& l = *copy.GetComponent<ScrollList>();
    EXPECT_EQ(l.spacing, 12);
    // The spacer belongs to the list, so its height has to be carried over to the copy's own
    // spacer.
    EXPECT_EQ(l.endSpacer().minHeight(), 40);
    EXPECT_EQ(l.dataSource(), nullptr);
    EXPECT_EQ(l.onScrolled.ListenerCount(), 0u);
    auto& r = *copy.GetComponent<Recorder>();
    EXPECT_FALSE(r.enabled()) << "enabled is a setting";
    // The component must refer to its new owner and not to the object it was copied from.
    EXPECT_EQ(&r.gameObject(), &copy);
    // Drops what was recorded so far, so the entries below come from enabling the copy.
    Take(journal);
    r.SetEnabled(true);
    EXPECT_EQ(Take(journal), (Strings{"r:Awake", "r:OnEnable"})) << "the copy wakes for itself";
    EXPECT_EQ(clicks, 0);
}
