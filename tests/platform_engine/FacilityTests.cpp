/*
 * Exercises the engine's services one by one against the headless backend: camera mapping, buttons
 * and layout, particles, sound, service injection, type names and system calls. Input and resizes
 * are handed to the backend and take effect when a frame is stepped, after which a test reads the
 * result from the engine or from what the backend recorded. Tests that expect log output capture
 * it first and restore the normal sink afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "EngineFixture.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Container.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Log.h"
#include "platform/ui/ParticleEmitter.h"

using namespace puffkin;
using namespace puffkin::test;

TEST_F(EngineTest, CameraViewportToWorldAndLocalRotation) {
    Camera& cam = engine.MainCamera();
    Vec2 tr = cam.ViewportToWorld(1, 1);
    // The view reaches 5 units up from its centre, and the 1920 by 1080 window widens that to 5 *
    // 16 / 9 = 8.89 sideways.
    EXPECT_FLOAT_EQ(tr.y, 5);
    EXPECT_NEAR(tr.x, 5 * 1920.0f / 1080, 1e-5);
    Vec2 c = cam.ViewportToWorld(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 0);
    engine.CameraObject().transform().SetLocalRotation(90);
    Vec2 r = cam.ViewportToWorld(1, 0.5f);  // the right edge now points up
    // A quarter turn takes the right edge from (8.89, 0) to (0, 8.89).
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, 5 * 1920.0f / 1080, 1e-4);
    Frames(1);
    EXPECT_FLOAT_EQ(backend.lastCamera().rotation, 90);
    // WorldToViewport must undo ViewportToWorld with the rotation included, so the point comes
    // back as (1, 0.5).
    Vec2 back = cam.WorldToViewport(r);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0.5f, 1e-5);
}

TEST_F(EngineTest, ButtonsClickOnPressAndReleaseInsideWhenEnabled) {
    auto& canvas = engine.CreateObject("canvas");
    auto& bo = canvas.CreateChild("button");
    auto& layout = bo.AddComponent<LayoutRect>();
    // Anchor, size, then offset: the centre sits 1.5 left of and 1 below the top right corner, and
    // the button reaches 1 to either side of it.
    layout.SetAnchored({1, 1}, {2, 1}, {-1.5f, -1});  // near the top right corner
    auto& img = bo.AddComponent<Image>();
    img.image = "ui/button.svg";
    auto& button = bo.AddComponent<Button>();
    int clicks = 0;
    button.onClick += [&] { ++clicks; };
    // The layout needs a frame before the button's position is read and the first click is sent.
    Frames(1);
    Rect screen = engine.MainCamera().VisibleRect();
    Vec2 centre{screen.xMax - 1.5f, screen.yMax - 1};
    EXPECT_NEAR(bo.transform().position().x, centre.x, 1e-5);
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // The half width is 1, so 1.1 misses by 0.1 while still landing on the screen, 0.4 short of
    // its edge.
    backend.ClickWorld(centre + Vec2{1.1f, 0});  // just outside
    Frames(1);
    EXPECT_EQ(clicks, 1);
    button.interactable = false;
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    button.interactable = true;
    bo.SetActive(false);
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    bo.SetActive(true);
    // Pressed inside, released outside: no click.
    Vec2 px = backend.WorldToPixel(centre), out = backend.WorldToPixel({0, 0});
    // Both events arrive in the same frame, so the button has to compare the place of the press
    // with the place of the release, not merely notice that a release followed.
    backend.InjectEvent({InputEvent::Type::PointerDown, px.x, px.y});
    backend.InjectEvent({InputEvent::Type::PointerUp, out.x, out.y});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // A copy of the button has its own, empty listener list.
    auto& copy = engine.Instantiate(bo, &canvas);
    copy.GetComponent<Button>()->Click();
    EXPECT_EQ(clicks, 1);
    // The layout follows a resized window.
    backend.Resize(1000, 1000);
    Frames(1);
    // A square window makes the view 10 by 10, so its right edge is at 5 and the button moves to
    // 3.5.
    EXPECT_NEAR(bo.transform().position().x, 5 - 1.5f, 1e-5);
}

TEST_F(EngineTest, TopmostButtonTakesTheClick) {
    int low = 0, high = 0;
    // The lambda copies the pointer and not a reference to it, since the parameter is gone by the
    // time the button is clicked.
    auto make = [&](const char* name, int order, int* counter) {
        auto& o = engine.CreateObject(name);
        auto& s = o.AddComponent<Sprite>();
        s.size = {2, 2};
        s.SetSortingOrder(order);
        o.AddComponent<Button>().onClick += [counter] { ++*counter; };
    };
    // The higher one is created first, so a rule of "last created wins" would pick the wrong
    // button; the sorting order has to decide.
    make("high", 5, &high);
    make("low", 1, &low);
    Frames(1);
    backend.ClickWorld({0, 0});
    Frames(1);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
}

TEST_F(EngineTest, LayoutRectsNestAnchorsAndStretch) {
    auto& panel = engine.CreateObject("panel");
    auto& pl = panel.AddComponent<LayoutRect>();
    // A margin of 1 on all four sides takes 2 off the width and turns the height of 10 into 8. No
    // frame is stepped in this test, so sizes and positions must be right as soon as they are
    // asked for.
    pl.SetStretch(1, 1, 1, 1);
    auto& child = panel.CreateChild("child");
    auto& cl = child.AddComponent<LayoutRect>();
    cl.SetAnchored({0, 0.5f}, {2, 2}, {1, 0});  // left middle of the panel, inset by its half width
    Rect screen = engine.MainCamera().VisibleRect();
    EXPECT_NEAR(pl.size().x, screen.width() - 2, 1e-5);
    EXPECT_NEAR(pl.size().y, 8, 1e-5);
    // The panel's left edge is 1 inside the screen, and the child's offset adds another 1.
    EXPECT_NEAR(child.transform().position().x, screen.xMin + 1 + 1, 1e-5);
    EXPECT_NEAR(child.transform().position().y, 0, 1e-5);
    panel.transform().SetPosition(Vec3{0, 20, 0});  // a panel slid away takes its children along
    EXPECT_NEAR(child.transform().position().y, 20, 1e-5);
    // The child is 2 high and centred on y = 20, so its lower edge is at 19.
    EXPECT_NEAR(cl.rect().yMin, 19, 1e-5);
}

TEST_F(EngineTest, ParticlesAreDeterministicAndStop) {
    auto make = [&](Engine& e) -> ParticleEmitter& {
        auto& o = e.CreateObject("sparks");
        auto& p = o.AddComponent<ParticleEmitter>();
        p.rate = 100;
        p.burst = 10;
        p.gravity = 9.8f;
        return p;
    };
    // The backend is declared before the engine that refers to it, so it is destroyed after it.
    HeadlessBackend be2;
    Engine e2(be2);
    auto& p1 = make(engine);
    auto& p2 = make(e2);
    p1.Play();
    p2.Play();
    EXPECT_TRUE(p1.IsPlaying());
    engine.StepFrames(20, kDt);
    e2.StepFrames(20, kDt);
    // More than the burst of 10 shows that the steady rate of 100 a second also produced particles
    // during the third of a second.
    ASSERT_GT(p1.ParticleCount(), 10u);
    const DrawList& a = backend.lastDrawList();
    const DrawList& b = be2.lastDrawList();
    // Stops here on a mismatch, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, DrawItem::Kind::Particle);
        // Compared exactly, without a tolerance: two emitters with the same settings and steps
        // must produce identical positions.
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
    // Playing and alive are separate states: Stop ends the emission at once, but the emitter stays
    // alive until its last particle is gone.
    p1.Stop();
    EXPECT_FALSE(p1.IsPlaying());
    EXPECT_TRUE(p1.IsAlive());
    engine.StepFrames(60, kDt);  // particles in flight live out their time
    EXPECT_EQ(p1.ParticleCount(), 0u);
    EXPECT_FALSE(p1.IsAlive());
}

TEST_F(EngineTest, AudioSourcePlaysOnTheMixerUntilTheClipEnds) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = 48000;
    clip->samples.assign(4800, 0.5f);  // 0.1 s
    auto& src = engine.CreateObject("s").AddComponent<AudioSource>();
    src.clip = clip;
    src.SetVolume(0.8f);
    src.Play();
    EXPECT_TRUE(src.IsPlaying());
    // The clip lasts 6 frames, so it is still sounding after 2 and over after 12.
    Frames(2);
    EXPECT_GT(backend.lastMixPeak(), 0.1f);
    Frames(10);
    EXPECT_FALSE(src.IsPlaying());
    // Started again so that there is a sound to cut off; otherwise the check below would pass
    // merely because the clip had ended.
    src.Play();
    src.gameObject().SetActive(false);  // disabling stops the sound
    EXPECT_FALSE(src.IsPlaying());
}

TEST_F(EngineTest, MissingClipLogsOnceNamingItAndIsSilent) {
    Debug::StartCapture();
    ClipPtr a = engine.Clips().Load("sounds/does-not-exist.wav");
    ClipPtr b = engine.Clips().Load("sounds/does-not-exist.wav");
    // The log is taken and the sink restored before the assertions, since a failing ASSERT leaves
    // the test at once.
    std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("does-not-exist.wav"), std::string::npos);
    for (float s : a->samples) ASSERT_EQ(s, 0.0f);
}

TEST_F(EngineTest, InjectionFillsDeclaredReferencesBeforeAnyStart) {
    struct Service {
        int value = 7;
    };
    struct Client : ComponentOf<Client> {
        Service* service = nullptr;
        // Would stay -1 if Start ran before Inject had filled the pointer.
        int seenAtStart = -1;
        void Inject(Container& c) override { service = c.Optional<Service>(); }
        void Start() override { seenAtStart = service ? service->value : -1; }
    };
    Service service;
    auto& early = engine.CreateObject("early").AddComponent<Client>();
    engine.Injection().Bind(service);  // bound after the scene was built, before the first frame
    Frames(1);
    EXPECT_EQ(early.seenAtStart, 7);
    auto& templ = engine.CreateTemplate("t");
    templ.AddComponent<Client>();
    // No frame follows, so the copy's service must have been filled within Instantiate itself.
    auto& copy = engine.Instantiate(templ);
    EXPECT_EQ(copy.GetComponent<Client>()->service, &service) << "copies are filled when created";
}

TEST_F(EngineTest, RequiredServiceMissingStopsTheWiringNamingBothAndTheCopyStartsFresh) {
    struct Service {
        int value = 7;
    };
    struct Run {
        int frames = 0;
    };
    struct Client : ComponentOf<Client> {
        Service* service = nullptr;
        OptionalService<Camera> camera = nullptr;
        int setting = 0;
        FreshOnCopy<Run> run;
        void Inject(Container& c) override {
            // Require takes the component as well as the field so that the error can name who was
            // missing what, whereas Optional leaves a null pointer behind.
            c.Require(service, *this);
            camera = c.Optional<Camera>();
        }
        void Update() override { ++run.frames; }
    };
    auto& parent = engine.CreateObject("Canvas");
    auto& client = parent.CreateChild("Menu").AddComponent<Client>();
    try {
        engine.InjectAll();
        FAIL() << "a missing required service must stop the wiring";
    } catch (const WiringError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Client"), std::string::npos) << what;
        // The path from the root object is part of the message, which tells apart components of
        // the same type on different objects.
        EXPECT_NE(what.find("'Canvas/Menu'"), std::string::npos) << what;
        EXPECT_NE(what.find("Service"), std::string::npos) << what;
    }

    Service service;
    engine.Injection().Bind(service);
    auto& other = engine.CreateObject("other").AddComponent<Client>();
    other.setting = 3;
    // The failed attempt must not block a later one: with the service bound, this call also fills
    // the client that stopped the first.
    engine.InjectAll();
    Frames(2);
    EXPECT_EQ(client.service, &service);
    // The engine has a main camera, but nobody bound it in the container, so the lookup finds
    // nothing.
    EXPECT_EQ(client.camera, nullptr) << "an optional service may be missing";
    EXPECT_EQ(other.run.frames, 2);
    // Cloned after two frames, so that a run-time counter carried over by mistake would show as 2
    // and not 0.
    auto copied = other.Clone();
    auto& copy = static_cast<Client&>(*copied);
    EXPECT_EQ(copy.setting, 3) << "settings are copied";
    EXPECT_EQ(copy.run.frames, 0) << "run-time state starts afresh in a copy";
}

namespace {
struct LocalService {};
}  // namespace
namespace puffkin::deep {
struct Nested {};
}  // namespace puffkin::deep
// Its mangled name carries template arguments, which puts it among the names the plain reader must
// decline.
template <typename T> struct Box {};

// The browser build names the missing service without the demangler: the names it reads must be
// the demangler's, and what it cannot read it leaves alone instead of guessing.
TEST(TypeNameTest, PlainNamesReadAsTheDemanglerWritesThemAndOthersAreLeft) {
    // Covers a type in a namespace, one in an unnamed namespace, one nested two deep and one from
    // std, which the mangling abbreviates.
    for (const std::type_info* t : {&typeid(Container), &typeid(LocalService), &typeid(puffkin::deep::Nested),
                                    &typeid(std::runtime_error), &typeid(WiringError)}) {
        EXPECT_EQ(PlainTypeName(t->name()), TypeName(*t)) << t->name();
        // An empty result means "could not read this", so equality with the demangler is not
        // enough on its own.
        EXPECT_FALSE(PlainTypeName(t->name()).empty()) << t->name();
    }
    // In this mangling N and E enclose a nested name and a number gives the length of the part
    // after it: 7 for puffkin, 5 for Piano.
    EXPECT_EQ(PlainTypeName("N7puffkin5PianoE"), "puffkin::Piano");
    EXPECT_EQ(PlainTypeName("5Piano"), "Piano");
    // Among these are a missing E, a length of 9 that runs past the end, a character no identifier
    // may hold, two parts without the enclosing N and E, and a length too large for an integer.
    for (const char* other :
         {typeid(Box<int>).name(), typeid(int).name(), typeid(Box<Container>).name(), "", "N", "NE", "N7puffkinE5",
          "N9puffkinE", "N7puff-inE", "7puffkin5Piano", "N99999999999999999999xE", "0", "Z4mainE3$_0"})
        EXPECT_EQ(PlainTypeName(other), "") << other;
}

TEST_F(EngineTest, SystemOpensOnlyWebAddressesAndQuits) {
    Debug::StartCapture();
    EXPECT_TRUE(engine.System().OpenUrl("https://example.org/privacy"));
    EXPECT_FALSE(engine.System().OpenUrl("file:///etc/passwd"));
    // Starting with https is not enough: the quote and the spaces make this address unacceptable
    // as well.
    EXPECT_FALSE(engine.System().OpenUrl("https://x.org/\"; rm -rf ~"));
    Debug::TakeCaptured();
    Debug::SetSinkStderr();
    // Refused addresses must not reach the backend at all, so the accepted one stands alone in its
    // list.
    EXPECT_EQ(backend.openedUrls(), (std::vector<std::string>{"https://example.org/privacy"}));
    EXPECT_FALSE(System::IsWindows());
    // Quit just raises a request that can be read back, which is why the test carries on after it.
    engine.System().Quit();
    EXPECT_TRUE(engine.QuitRequested());
}
