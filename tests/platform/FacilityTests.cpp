/*
 * Exercises the engine's supporting facilities: random numbers, camera, layout and buttons,
 * particles, clips, injection, logging, analytics and folders. Tests on the EngineTest fixture
 * build objects in a running engine, step frames by hand and read the outcome from the headless
 * backend, so a frame is stepped between injected input and the check of its effect. The plain
 * tests call a facility directly and, where they need files, keep them under PUFFKIN_TEST_TMP. The
 * Debug sink and the environment variables outlast a single test, so tests that change them put
 * them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <sndfile.h>

#include "EngineFixture.h"
#include "platform/Analytics.h"
#include "platform/AudioSource.h"
#include "platform/Camera.h"
#include "platform/ClipLibrary.h"
#include "platform/Container.h"
#include "platform/FreshOnCopy.h"
#include "platform/Log.h"
#include "platform/ParticleEmitter.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Renderer.h"
#include "platform/Widgets.h"

using namespace puffkin;
using namespace puffkin::test;

// Integer ranges exclude the upper end, so Range(0, 4) yields 0 to 3, while float ranges may reach
// it. The seeds are fixed, so the statistical bounds below give the same verdict on every run.
TEST(Random, RangesIncludeTheRightEndsAndSeedsRepeat) {
    Random r(42), same(42);
    std::map<int, int> ints;
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        int k = r.Range(0, 4);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        ints[k]++;
        float f = r.Range(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    EXPECT_EQ(ints.size(), 4u);
    // 200000 draws over four values give 50000 each with a standard deviation near 194, so 1500 is
    // a wide margin that still catches a skewed range.
    for (auto& [k, n] : ints) EXPECT_NEAR(n, 50000, 1500) << k;
    // About 20 of the 200000 draws should fall within 1e-4 of either end, so missing an end means
    // the range is cut short.
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
    // An empty integer range returns its lower bound instead of failing.
    EXPECT_EQ(r.Range(3, 3), 3);
    Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(-5.0f, 5.0f), b.Range(-5.0f, 5.0f));
    (void)same;
}

TEST_F(EngineTest, CameraViewportToWorldAndLocalRotation) {
    Camera& cam = engine.MainCamera();
    Vec2 tr = cam.ViewportToWorld(1, 1);
    EXPECT_FLOAT_EQ(tr.y, 5);
    // The view is 10 units high, so its half width is 5 * 1920 / 1080, about 8.89.
    EXPECT_NEAR(tr.x, 5 * 1920.0f / 1080, 1e-5);
    Vec2 c = cam.ViewportToWorld(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c.x, 0);
    EXPECT_FLOAT_EQ(c.y, 0);
    engine.CameraObject().transform().SetLocalRotation(90);
    Vec2 r = cam.ViewportToWorld(1, 0.5f);  // the right edge now points up
    EXPECT_NEAR(r.x, 0, 1e-5);
    EXPECT_NEAR(r.y, 5 * 1920.0f / 1080, 1e-4);
    // The backend gets the camera with a drawn frame, so the new rotation is visible there only
    // after a step.
    Frames(1);
    EXPECT_FLOAT_EQ(backend.lastCamera().rotation, 90);
    Vec2 back = cam.WorldToViewport(r);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0.5f, 1e-5);
}

TEST_F(EngineTest, ButtonsClickOnPressAndReleaseInsideWhenEnabled) {
    auto& canvas = engine.CreateObject("canvas");
    auto& bo = canvas.CreateChild("button");
    auto& layout = bo.AddComponent<LayoutRect>();
    // Anchor and offset put the centre 1.5 left of and 1 below the corner; with a size of 2 by 1
    // the button spans xMax - 2.5 to xMax - 0.5.
    layout.SetAnchored({1, 1}, {2, 1}, {-1.5f, -1});  // near the top right corner
    auto& img = bo.AddComponent<Image>();
    img.image = "ui/button.svg";
    auto& button = bo.AddComponent<Button>();
    int clicks = 0;
    button.onClick += [&] { ++clicks; };
    Frames(1);
    Rect screen = engine.MainCamera().VisibleRect();
    Vec2 centre{screen.xMax - 1.5f, screen.yMax - 1};
    EXPECT_NEAR(bo.transform().position().x, centre.x, 1e-5);
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // The half width is 1, so 1.1 from the centre misses the edge by 0.1.
    backend.ClickWorld(centre + Vec2{1.1f, 0});  // just outside
    Frames(1);
    EXPECT_EQ(clicks, 1);
    button.interactable = false;
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // Enabled again before the object is deactivated, so that the next ignored click can only be
    // due to the inactive object.
    button.interactable = true;
    bo.SetActive(false);
    backend.ClickWorld(centre);
    Frames(1);
    EXPECT_EQ(clicks, 1);
    bo.SetActive(true);
    // Pressed inside, released outside: no click.
    Vec2 px = backend.WorldToPixel(centre), out = backend.WorldToPixel({0, 0});
    // Both events arrive in the same frame, so the button has to compare the two positions and not
    // merely see a press followed by a release. The world origin lies far from the button near the
    // corner.
    backend.InjectEvent({InputEvent::Type::PointerDown, px.x, px.y});
    backend.InjectEvent({InputEvent::Type::PointerUp, out.x, out.y});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // A copy of the button has its own, empty listener list.
    auto& copy = engine.Instantiate(bo, &canvas);
    // The listener captured clicks by reference, so a copy that shared the list would raise the
    // count to 2 here.
    copy.GetComponent<Button>()->Click();
    EXPECT_EQ(clicks, 1);
    // The layout follows a resized window.
    backend.Resize(1000, 1000);
    Frames(1);
    // In a square window the half width equals the half height of 5, so the centre moves to 5 -
    // 1.5 = 3.5.
    EXPECT_NEAR(bo.transform().position().x, 5 - 1.5f, 1e-5);
}

TEST_F(EngineTest, TopmostButtonTakesTheClick) {
    int low = 0, high = 0;
    auto make = [&](const char* name, int order, int* counter) {
        // Without a LayoutRect the button takes its clickable area from the sprite, 2 by 2 around
        // the object.
        auto& o = engine.CreateObject(name);
        auto& s = o.AddComponent<Sprite>();
        s.size = {2, 2};
        s.SetSortingOrder(order);
        // The counter pointer is captured by value because the listener outlives this call of
        // make.
        o.AddComponent<Button>().onClick += [counter] { ++*counter; };
    };
    // The higher sorting order is created first, so neither picking the last created button nor
    // counting both would pass.
    make("high", 5, &high);
    make("low", 1, &low);
    Frames(1);
    backend.ClickWorld({0, 0});
    Frames(1);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
}

// No frame is stepped in this test: sizes and positions have to be right as soon as they are read.
TEST_F(EngineTest, LayoutRectsNestAnchorsAndStretch) {
    auto& panel = engine.CreateObject("panel");
    auto& pl = panel.AddComponent<LayoutRect>();
    pl.SetStretch(1, 1, 1, 1);
    auto& child = panel.CreateChild("child");
    auto& cl = child.AddComponent<LayoutRect>();
    cl.SetAnchored({0, 0.5f}, {2, 2}, {1, 0});  // left middle of the panel, inset by its half width
    Rect screen = engine.MainCamera().VisibleRect();
    EXPECT_NEAR(pl.size().x, screen.width() - 2, 1e-5);
    // The view is 10 high and the margins take 1 at the top and 1 at the bottom, leaving 8.
    EXPECT_NEAR(pl.size().y, 8, 1e-5);
    // One unit for the panel's left margin, one more for the child's own offset.
    EXPECT_NEAR(child.transform().position().x, screen.xMin + 1 + 1, 1e-5);
    EXPECT_NEAR(child.transform().position().y, 0, 1e-5);
    panel.transform().SetPosition(Vec3{0, 20, 0});  // a panel slid away takes its children along
    EXPECT_NEAR(child.transform().position().y, 20, 1e-5);
    // The child is 2 high around y = 20, so its lower edge is at 19.
    EXPECT_NEAR(cl.rect().yMin, 19, 1e-5);
}

// Two separate engines given the same settings and steps must draw identical particles, which is
// why the positions are compared exactly and not within a tolerance.
TEST_F(EngineTest, ParticlesAreDeterministicAndStop) {
    auto make = [&](Engine& e) -> ParticleEmitter& {
        auto& o = e.CreateObject("sparks");
        auto& p = o.AddComponent<ParticleEmitter>();
        p.rate = 100;
        p.burst = 10;
        p.gravity = 9.8f;
        return p;
    };
    HeadlessBackend be2;
    Engine e2(be2);
    auto& p1 = make(engine);
    auto& p2 = make(e2);
    p1.Play();
    p2.Play();
    EXPECT_TRUE(p1.IsPlaying());
    engine.StepFrames(20, kDt);
    e2.StepFrames(20, kDt);
    // More than the burst of 10 shows that the steady rate emits as well, and keeps the comparison
    // loop from running over an empty list.
    ASSERT_GT(p1.ParticleCount(), 10u);
    const DrawList& a = backend.lastDrawList();
    const DrawList& b = be2.lastDrawList();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, DrawItem::Kind::Particle);
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
    // Stopping ends the emission only: IsPlaying turns false at once, while IsAlive stays true
    // until the last particle is gone.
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
    Frames(2);
    // Samples of 0.5 at volume 0.8 come to 0.4, so 0.1 only tells sound from silence and leaves
    // room for other gain in the mixer.
    EXPECT_GT(backend.lastMixPeak(), 0.1f);
    Frames(10);
    EXPECT_FALSE(src.IsPlaying());
    // Playing again after the clip has ended must start it anew; otherwise the check after
    // disabling would prove nothing.
    src.Play();
    src.gameObject().SetActive(false);  // disabling stops the sound
    EXPECT_FALSE(src.IsPlaying());
}

TEST_F(EngineTest, MissingClipLogsOnceNamingItAndIsSilent) {
    Debug::StartCapture();
    ClipPtr a = engine.Clips().Load("sounds/does-not-exist.wav");
    ClipPtr b = engine.Clips().Load("sounds/does-not-exist.wav");
    std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("does-not-exist.wav"), std::string::npos);
    for (float s : a->samples) ASSERT_EQ(s, 0.0f);
}

// Debug lines stay out of a player's log unless asked for; warnings and errors always reach it.
TEST(DebugLog, DebugLinesAreOffUntilAskedForWarningsAndErrorsAlwaysShow) {
    const std::string path = std::string(PUFFKIN_TEST_TMP) + "/log-levels.log";
    // A log left by an earlier run could add lines to the exact comparison at the end.
    std::filesystem::remove(path);
    ASSERT_FALSE(Debug::DebugLines()) << "debug lines must be off by default";
    ASSERT_TRUE(Debug::SetSinkFile(path));
    Debug::Log("trace one");
    Debug::LogWarning("a warning");
    Debug::LogWarning("warning: passed on");  // prefixed once, not twice
    Debug::LogError("an error");
    Debug::SetDebugLines(true);
    Debug::Log("trace two");
    Debug::SetDebugLines(false);
    Debug::Log("trace three");
    Debug::SetSinkStderr();
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines one and three are absent because the switch was off when they were logged; turning it
    // on does not bring back earlier lines.
    EXPECT_EQ(text, "warning: a warning\nwarning: passed on\nerror: an error\ntrace two\n");
}

// The game's piano and sounds are Ogg Vorbis: a clip decodes to the tone that was encoded, in mono
// and stereo, and a damaged file is refused with a reason instead of being played as noise.
TEST(ClipFiles, OggVorbisDecodesToTheEncodedToneAndDamageIsRefused) {
    struct Case {
        int channels, rate;
    };
    for (const Case c : {Case{1, 22050}, Case{2, 44100}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz");
        const std::string path = std::string(PUFFKIN_TEST_TMP) + "/tone-" + std::to_string(c.channels) + ".ogg";
        const int frames = c.rate / 2;
        std::vector<float> pcm;
        for (int i = 0; i < frames; ++i) {
            const float s = 0.5f * float(std::sin(2 * M_PI * 440.0 * i / c.rate));
            pcm.push_back(s);
            // The right channel has half the level of the left, so swapped or merged channels show
            // up in the loudness check.
            if (c.channels == 2) pcm.push_back(0.5f * s);
        }
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f) << sf_strerror(nullptr);
        // The count is in frames, not samples: a stereo buffer holds twice as many floats.
        sf_writef_float(f, pcm.data(), frames);
        sf_close(f);

        std::string error;
        const auto clip = ClipLibrary::ReadFile(path, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->sampleRate, c.rate);
        EXPECT_NEAR(clip->LengthSeconds(), 0.5, 0.01);
        // Loudness of each channel and the tone's pitch (sign changes) survive the codec.
        double left = 0, right = 0;
        int crossings = 0;
        const std::size_t n = clip->samples.size() / std::size_t(c.channels);
        for (std::size_t i = 0; i < n; ++i) {
            const float l = clip->samples[i * std::size_t(c.channels)];
            left += double(l) * l;
            if (c.channels == 2) right += double(clip->samples[i * 2 + 1]) * clip->samples[i * 2 + 1];
            if (i > 0 && (clip->samples[(i - 1) * std::size_t(c.channels)] < 0) != (l < 0)) ++crossings;
        }
        // A sine's effective level is its peak divided by the square root of 2: 0.354 for the left
        // channel and 0.177 for the right.
        EXPECT_NEAR(std::sqrt(left / double(n)), 0.5 / std::sqrt(2.0), 0.02);
        if (c.channels == 2) {
            EXPECT_NEAR(std::sqrt(right / double(n)), 0.25 / std::sqrt(2.0), 0.02);
        }
        // 440 Hz for half a second is 220 cycles with two sign changes each, so 440.
        EXPECT_NEAR(crossings, 440, 6);
    }

    // The inner block closes the stream, so the whole file is on disk before it is read.
    const std::string damaged = std::string(PUFFKIN_TEST_TMP) + "/damaged.ogg";
    {
        std::ofstream out(damaged, std::ios::binary);
        // The file begins with the genuine Ogg page marker, so looking at the first bytes alone is
        // not enough to refuse it.
        out << "OggS" << std::string(3000, '\x5a');
    }
    std::string error;
    EXPECT_FALSE(ClipLibrary::ReadFile(damaged, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(EngineTest, InjectionFillsDeclaredReferencesBeforeAnyStart) {
    struct Service {
        int value = 7;
    };
    struct Client : ComponentOf<Client> {
        Service* service = nullptr;
        // Stays -1 both when Start never ran and when it ran without a service, so the 7 below
        // proves the order.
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
    auto& copy = engine.Instantiate(templ);
    // No frame runs between creating the copy and this check, so the filling has to happen inside
    // Instantiate.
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
            // The component passes itself along so that the error can name who needed the service
            // and where it sits in the scene.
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
        EXPECT_NE(what.find("'Canvas/Menu'"), std::string::npos) << what;
        EXPECT_NE(what.find("Service"), std::string::npos) << what;
    }

    Service service;
    engine.Injection().Bind(service);
    auto& other = engine.CreateObject("other").AddComponent<Client>();
    other.setting = 3;
    // Wiring can be repeated after a failure: this pass fills the client that the first attempt
    // left without its service, as well as the new one.
    engine.InjectAll();
    Frames(2);
    EXPECT_EQ(client.service, &service);
    // The engine has a main camera, but the container hands out only what was bound to it.
    EXPECT_EQ(client.camera, nullptr) << "an optional service may be missing";
    EXPECT_EQ(other.run.frames, 2);
    auto copied = other.Clone();
    auto& copy = static_cast<Client&>(*copied);
    EXPECT_EQ(copy.setting, 3) << "settings are copied";
    // The source had counted two frames by now, so a plain member copy would give 2.
    EXPECT_EQ(copy.run.frames, 0) << "run-time state starts afresh in a copy";
}

TEST_F(EngineTest, SystemOpensOnlyWebAddressesAndQuits) {
    Debug::StartCapture();
    EXPECT_TRUE(engine.System().OpenUrl("https://example.org/privacy"));
    EXPECT_FALSE(engine.System().OpenUrl("file:///etc/passwd"));
    // The https prefix alone does not admit an address; this one is refused for the characters
    // that follow.
    EXPECT_FALSE(engine.System().OpenUrl("https://x.org/\"; rm -rf ~"));
    Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_EQ(backend.openedUrls(), (std::vector<std::string>{"https://example.org/privacy"}));
    EXPECT_FALSE(System::IsWindows());
    engine.System().Quit();
    EXPECT_TRUE(engine.QuitRequested());
}

TEST(Analytics, AppendsOneLinePerEvent) {
    std::string path = std::string(PUFFKIN_TEST_TMP) + "/analytics-test/analytics.log";
    // With the folder gone, the log has to create its own parent folder.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    Analytics a(path);
    a.LevelComplete("Tutorial");
    a.LevelFail("Twinkle Normal");
    a.LevelFail("bad\nname");
    // The Analytics object is still alive here, so each event must have reached the file without
    // waiting for its destructor.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\tlevel_complete\tTutorial"), std::string::npos);
    EXPECT_NE(lines[1].find("\tlevel_fail\tTwinkle Normal"), std::string::npos);
    // The line break in the name becomes a space; kept as it was, it would split the event and
    // give four lines.
    EXPECT_NE(lines[2].find("\tlevel_fail\tbad name"), std::string::npos);
}

TEST(Analytics, AFolderThatCannotBeMadeIsNamedWithItsCauseOnce) {
    const std::filesystem::path dir = std::string(PUFFKIN_TEST_TMP) + "/analytics-blocked";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "file") << "a file where the folder should be";
    Debug::StartCapture();
    // A regular file stands where a parent folder is needed, so creating "sub" under it fails with
    // the system's "Not a directory".
    Analytics blocked((dir / "file" / "sub" / "analytics.log").string());
    blocked.LevelFail("Tutorial");
    blocked.LevelFail("Tutorial");
    const std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_NE(log.find("cannot be created (Not a directory)"), std::string::npos) << log;
    // Two events failed but only one line was logged, so a blocked folder does not flood the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::filesystem::remove_all(dir);
}

// The variables change between calls, so the folders have to be looked up on each call and not
// remembered from the first.
TEST(Paths, ContentAndDataFolderFollowTheEnvironment) {
    setenv("PUFFKIN_CONTENT_DIR", "/opt/content", 1);
    EXPECT_EQ(ContentPath("levels/a.txt"), "/opt/content/levels/a.txt");
    // An absolute path is returned unchanged, even with a content folder set.
    EXPECT_EQ(ContentPath("/abs/file"), "/abs/file");
    unsetenv("PUFFKIN_CONTENT_DIR");
    EXPECT_EQ(ContentDir(), PUFFKIN_SOURCE_CONTENT_DIR);  // no content/ next to the test binary
    setenv("PUFFKIN_DATA_DIR", "/tmp/pd", 1);
    EXPECT_EQ(DataFolder(), "/tmp/pd");
    EXPECT_EQ(Analytics::DefaultPath(), "/tmp/pd/analytics.log");
    unsetenv("PUFFKIN_DATA_DIR");
}
