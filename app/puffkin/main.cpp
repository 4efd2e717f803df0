// The demo scene on the engine: a fish swimming with tweens, swaying weed, rising bubbles, a label,
// a button that plays a sound, trigger reports in the log and a microphone level bar.
// Replaced by the game once it exists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/AudioSource.h"
#include "platform/Camera.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ParticleEmitter.h"
#include "platform/Paths.h"
#include "platform/Renderer.h"
#include "platform/TriggerArea.h"
#include "platform/Widgets.h"
#include "platform/sdl/SdlBackend.h"

using namespace puffkin;

namespace {

struct Options {
    std::string screenshot;
    std::string mic;
    int frames = -1;  // -1: until the window is closed (windowed), 90 (screenshot)
    int width = 1280, height = 720;
    bool listMics = false;
    bool fullscreen = false;
};

void Usage() {
    std::puts(
        "usage: puffkin [options]\n"
        "  --screenshot FILE  render the scene without a display, write the last frame as PNG, exit\n"
        "  --frames N         frames to run (screenshot: before the picture, default 90)\n"
        "  --size WxH         window or picture size in pixels (default 1280x720)\n"
        "  --fullscreen       start in fullscreen (F11 toggles)\n"
        "  --mic NAME         capture device to use (also PUFFKIN_MIC); see --list-mics\n"
        "  --list-mics        print the capture devices and exit");
}

bool Parse(int argc, char** argv, Options& o) {
    if (const char* env = std::getenv("PUFFKIN_MIC")) o.mic = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "puffkin: %s needs %s\n", a.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--screenshot") {
            const char* v = value("a file name");
            if (!v) return false;
            o.screenshot = v;
        } else if (a == "--frames") {
            const char* v = value("a number");
            if (!v) return false;
            o.frames = std::atoi(v);
            if (o.frames <= 0) {
                std::fprintf(stderr, "puffkin: --frames needs a positive number, not \"%s\"\n", v);
                return false;
            }
        } else if (a == "--size") {
            const char* v = value("WIDTHxHEIGHT");
            if (!v) return false;
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
                std::fprintf(stderr, "puffkin: --size wants WIDTHxHEIGHT such as 1280x720, not \"%s\"\n", v);
                return false;
            }
            o.width = w;
            o.height = h;
        } else if (a == "--mic") {
            const char* v = value("a device name");
            if (!v) return false;
            o.mic = v;
        } else if (a == "--list-mics") {
            o.listMics = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "puffkin: unknown option %s\n", a.c_str());
            Usage();
            return false;
        }
    }
    return true;
}

Vec2 ScreenSize(Engine& e) { return e.MainCamera().VisibleSize(); }

// Keeps a tiled sprite as wide as the screen and on its bottom edge.
class Floor : public ComponentOf<Floor> {
public:
    void Update() override {
        auto* s = gameObject().GetComponent<Sprite>();
        const Rect r = engine().MainCamera().VisibleRect();
        s->size = {r.width() + 2, s->size.y};
        transform().SetPosition(0, r.yMin + s->size.y / 2);
    }
};

// Turns the sprite to face where it swims, and reports what it touches.
class Swimmer : public ComponentOf<Swimmer> {
public:
    ClipPtr pop;
    void Update() override {
        const float x = transform().position().x;
        if (std::abs(x - _lastX) > 1e-4f) {
            if (auto* s = gameObject().GetComponent<Sprite>()) s->flipX = x < _lastX;
        }
        _lastX = x;
    }
    void OnTriggerEnter(TriggerArea& other) override {
        Debug::Log("demo: the fish touched " + other.gameObject().name());
        if (pop) engine().GetMixer().Play(pop, 0.6f, engine().Random().Range(0.9f, 1.2f));
        ++touches;
    }
    int touches = 0;

private:
    float _lastX = 0;
};

// A horizontal bar whose length follows the microphone level.
class LevelBar : public ComponentOf<LevelBar, Renderer> {
public:
    float level = 0;   // 0..1
    float length = 4;  // world units at full level
    Rect bounds() const override {
        const Vec3 p = transform().position();
        return Rect::FromCenterSize({p.x + length / 2, p.y}, {length, 0.2f});
    }
    void Draw(DrawList& out, std::size_t& count) const override {
        DrawItem& back = NextItem(out, count);
        back = DrawItem{};
        back.kind = DrawItem::Kind::Rect;
        const Vec3 p = transform().position();
        back.x = p.x + length / 2, back.y = p.y, back.width = length, back.height = 0.22f;
        back.color = {0, 0, 0, 0.35f};
        back.screenSpace = true;
        DrawItem& bar = NextItem(out, count);
        bar = back;
        const float w = std::max(0.02f, length * std::clamp(level, 0.0f, 1.0f));
        bar.x = p.x + w / 2, bar.width = w, bar.height = 0.16f;
        bar.color = {0.4f, 1.0f, 0.6f, 0.9f};
    }
};

// Reads the newest stretch of the looping microphone buffer and shows its level.
class MicMeter : public ComponentOf<MicMeter> {
public:
    void Start() override {
        auto& mic = engine().Microphone();
        _on = mic.IsAvailable() && mic.Start(1, 16000);
        if (auto* label = gameObject().GetComponent<TextLabel>())
            label->SetText(_on ? "Microphone: " + mic.DeviceName() : "No microphone found - the demo runs without one");
    }
    void Update() override {
        if (!_on) return;
        auto& mic = engine().Microphone();
        mic.GetData(_buffer);
        const int n = int(_buffer.size());
        if (n == 0) return;
        const int pos = mic.GetPosition();
        double sum = 0;
        constexpr int window = 800;  // 50 ms
        for (int i = 1; i <= window; ++i) {
            const float s = _buffer[std::size_t((pos - i + n) % n)];
            sum += double(s) * s;
        }
        const float db = 10.0f * std::log10(float(sum / window) + 1e-10f);
        if (bar) bar->level = std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
    }
    void OnDestroy() override { engine().Microphone().End(); }
    LevelBar* bar = nullptr;

private:
    bool _on = false;
    std::vector<float> _buffer;
};

void BuildScene(Engine& e) {
    auto& tweens = e.Tweens();
    auto& rnd = e.Random();
    const Vec2 screen = ScreenSize(e);
    ClipPtr click = e.Clips().Load("demo/click.wav");
    ClipPtr pop = e.Clips().Load("demo/pop.wav");

    // Sand along the bottom, the art repeated.
    auto& floor = e.CreateObject("Sand");
    auto& sand = floor.AddComponent<Sprite>();
    sand.image = "demo/sand.svg";
    sand.size = {screen.x + 2, 1.2f};
    sand.drawMode = Sprite::DrawMode::Tiled;
    sand.tileSize = {1.2f, 1.2f};
    sand.SetSortingOrder(1);
    floor.AddComponent<Floor>();

    // Weed swaying back and forth for ever.
    for (int i = 0; i < 5; ++i) {
        auto& weed = e.CreateObject("Weed");
        auto& s = weed.AddComponent<Sprite>();
        s.image = "demo/weed.svg";
        s.size = {0.9f, 2.4f};
        s.offset = {0, 1.2f};  // turns about its root
        s.color = {1, 1, 1, 0.9f};
        weed.transform().SetPosition(-7.5f + 3.6f * float(i), -screen.y / 2 + 0.8f);
        weed.transform().SetLocalRotation(-8);
        tweens.Rotate(weed, 8, 1.6 + 0.3 * i).SetEase(Ease::InOutSine).SetPingPong();
    }

    // The fish swims across, turns, and bobs up and down.
    auto& fish = e.CreateObject("Fish");
    auto& fishSprite = fish.AddComponent<Sprite>();
    fishSprite.image = "demo/fish.svg";
    fishSprite.size = {1.8f, 1.5f};
    fishSprite.SetSortingOrder(5);
    auto& swimmer = fish.AddComponent<Swimmer>();
    swimmer.pop = pop;
    TriggerArea::AddCircle(fish, 0.7f);
    fish.transform().SetPosition(-5, 0);
    tweens.MoveX(fish, 5, 4).SetEase(Ease::InOutSine).SetPingPong();
    tweens.MoveY(fish, 0.8f, 1.3).SetFrom(-0.6f).SetEase(Ease::InOutSine).SetPingPong();
    auto& sparks = fish.AddComponent<ParticleEmitter>();
    sparks.loop = false;
    sparks.rate = 0;
    sparks.burst = 24;
    sparks.duration = 0.1f;
    sparks.speedMin = 1.5f;
    sparks.speedMax = 3.5f;
    sparks.spread = 360;
    sparks.gravity = 2;
    sparks.SetSortingOrder(6);

    // Bubbles rise from the sand and vanish at the top; the fish reports touching them.
    auto& bubbleTemplate = e.CreateTemplate("Bubble");
    auto& b = bubbleTemplate.AddComponent<Sprite>();
    b.image = "demo/bubble.svg";
    b.size = {0.6f, 0.6f};
    b.SetSortingOrder(4);
    TriggerArea::AddCircle(bubbleTemplate, 0.3f);
    auto spawn = std::make_shared<std::function<void()>>();
    *spawn = [&e, &bubbleTemplate, &rnd, spawn] {
        const Rect r = e.MainCamera().VisibleRect();
        auto& bubble = e.Instantiate(bubbleTemplate, Vec3{rnd.Range(r.xMin + 1, r.xMax - 1), r.yMin + 0.8f, 0});
        const float size = rnd.Range(0.6f, 1.3f);
        bubble.transform().SetLocalScale(size, size);
        e.Tweens().MoveY(bubble, r.yMax + 0.5f, rnd.Range(3.5f, 6.0f)).SetEase(Ease::InSine).OnComplete([&e, &bubble] {
            e.Destroy(bubble);
        });
        e.DelayedCall(rnd.Range(0.3f, 0.9f), *spawn);
    };
    (*spawn)();
    for (int i = 0; i < 4; ++i) {  // a few already on their way when the scene opens
        const Rect r = e.MainCamera().VisibleRect();
        auto& bubble = e.Instantiate(bubbleTemplate, Vec3{rnd.Range(r.xMin + 1, r.xMax - 1), rnd.Range(r.yMin + 1, r.yMax - 1), 0});
        e.Tweens().MoveY(bubble, r.yMax + 0.5f, rnd.Range(2.0f, 4.0f)).OnComplete([&e, &bubble] { e.Destroy(bubble); });
    }

    // Title label at the top of the screen.
    auto& title = e.CreateObject("Title");
    auto& titleLayout = title.AddComponent<LayoutRect>();
    titleLayout.SetAnchored({0.5f, 1.0f}, {8, 1}, {0, -0.8f});
    titleLayout.Apply();
    auto& titleText = title.AddComponent<TextLabel>();
    titleText.text = "Puffkin - engine demo";
    titleText.fontSize = 0.8f;
    titleText.color = {1, 0.95f, 0.8f, 1};
    titleText.SetSortingOrder(20);

    auto& counter = e.CreateObject("Counter");
    auto& counterLayout = counter.AddComponent<LayoutRect>();
    counterLayout.SetAnchored({0.5f, 1.0f}, {8, 0.6f}, {0, -1.7f});
    counterLayout.Apply();
    auto& counterText = counter.AddComponent<TextLabel>();
    counterText.text = "Click the button (or press Space)";
    counterText.fontSize = 0.45f;
    counterText.color = {0.85f, 0.95f, 1, 1};
    counterText.SetSortingOrder(20);

    // Microphone line and level bar, top left.
    auto& micLine = e.CreateObject("Microphone");
    auto& micLayout = micLine.AddComponent<LayoutRect>();
    micLayout.SetAnchored({0, 1}, {0.1f, 0.5f}, {0.4f, -0.5f});
    micLayout.Apply();
    auto& micText = micLine.AddComponent<TextLabel>();
    micText.fontSize = 0.35f;
    micText.align = -1;
    micText.color = {0.85f, 0.95f, 1, 0.9f};
    micText.SetSortingOrder(20);
    auto& meterObj = e.CreateObject("Level");
    auto& meterLayout = meterObj.AddComponent<LayoutRect>();
    meterLayout.SetAnchored({0, 1}, {0.1f, 0.2f}, {0.4f, -0.95f});
    meterLayout.Apply();
    auto& bar = meterObj.AddComponent<LevelBar>();
    bar.SetSortingOrder(20);
    auto& meter = micLine.AddComponent<MicMeter>();
    meter.bar = &bar;

    // The button: a picture, a label on it, a click sound, a burst of sparks and a wiggle.
    auto& button = e.CreateObject("PlayButton");
    auto& layout = button.AddComponent<LayoutRect>();
    layout.SetAnchored({1, 0}, {3.2f, 1.1f}, {-2.2f, 2.0f});
    layout.Apply();
    auto& face = button.AddComponent<Image>();
    face.image = "demo/button.svg";
    face.SetSortingOrder(30);
    auto& sound = button.AddComponent<AudioSource>();
    sound.clip = click;
    auto& buttonLabel = e.CreateObject("PlayButtonLabel", &button);
    auto& bl = buttonLabel.AddComponent<TextLabel>();
    bl.text = "Bubble!";
    bl.fontSize = 0.5f;
    bl.SetSortingOrder(31);
    auto& btn = button.AddComponent<Button>();
    auto clicks = std::make_shared<int>(0);
    btn.onClick += [&e, &sound, &counterText, &fish, &sparks, &swimmer, clicks] {
        ++*clicks;
        sound.SetPitch(e.Random().Range(0.9f, 1.15f));
        sound.Play();
        sparks.Play();
        counterText.SetText("Clicks: " + std::to_string(*clicks) + "   bubbles touched: " + std::to_string(swimmer.touches));
        Debug::Log("demo: button clicked (" + std::to_string(*clicks) + ")");
        auto& t = e.Tweens();
        auto seq = t.CreateSequence(&fish);
        seq.Append(t.Scale(fish, {1.35f, 1.35f, 1}, 0.12).SetEase(Ease::OutSine));
        seq.Append(t.Scale(fish, {1, 1, 1}, 0.25).SetEase(Ease::InOutSine));
    };
    e.onKeyDown += [&e, &btn](Key k) {
        if (k == Key::Space || k == Key::Enter) btn.Click();
        if (k == Key::Escape) e.RequestQuit();
    };
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return 2;

    if (o.listMics) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        const auto names = SdlMicrophone::ListDevices();
        if (names.empty()) std::puts("No capture devices found.");
        for (const auto& n : names) std::puts(n.c_str());
        return 0;
    }

    SdlBackendOptions bo;
    bo.width = o.width;
    bo.height = o.height;
    bo.fullscreen = o.fullscreen;
    bo.contentDir = ContentDir();
    bo.microphone = o.mic;
    const bool shot = !o.screenshot.empty();
    if (shot) {
        bo.offscreen = true;
        bo.audio = false;
    }
    SdlBackend backend(bo);
    if (!backend.Ok()) {
        std::fprintf(stderr, "puffkin: %s. Without a display, see the game with: puffkin --screenshot out.png\n",
                     backend.Error().c_str());
        return 1;
    }

    Engine engine(backend);
    engine.SetTargetFrameRate(60);
    BuildScene(engine);

    if (shot) {
        const int frames = o.frames > 0 ? o.frames : 90;
        for (int i = 0; i < frames; ++i) {
            if (i == frames - 1) backend.RequestScreenshot(o.screenshot);
            engine.RunFrame(1.0 / 60.0);
        }
        if (backend.ScreenshotResult() != SdlBackend::ScreenshotState::Written) {
            std::fprintf(stderr, "puffkin: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        std::printf("puffkin: wrote %s (%dx%d, %d frames)\n", o.screenshot.c_str(), backend.PixelWidth(),
                    backend.PixelHeight(), frames);
        return 0;
    }

    if (o.frames > 0) {
        // A bounded run in a real window (smoke tests under Xvfb).
        const double start = backend.NowSeconds();
        double last = start;
        for (int i = 0; i < o.frames && !engine.QuitRequested(); ++i) {
            const double now = backend.NowSeconds();
            engine.RunFrame(std::min(now - last, 0.1));
            last = now;
        }
        return 0;
    }
    engine.Run();
    return 0;
}
