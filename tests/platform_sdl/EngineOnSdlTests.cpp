// The engine driven by the SDL backend: clicks and touches arriving as SDL events reach buttons,
// and a click can play a sound through the backend's mixer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/system/Log.h"

namespace puffkin {
namespace {

// Gives each test an offscreen 640 by 360 backend, an engine on it and one button whose clicks are
// counted. Tests queue SDL events and then run a frame, which is when the engine takes them in.
class EngineOnSdl : public testing::Test {
protected:
    void SetUp() override {
        // Must be set before the backend is created. The last argument 0 keeps a driver already
        // chosen in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        Debug::SetSilent(true);
        backend = std::make_unique<SdlBackend>(SdlBackendOptions::Offscreen(640, 360));
        // A failure here ends SetUp and skips the test body, but TearDown still runs, with engine
        // null.
        ASSERT_TRUE(backend->Ok()) << backend->Error();
        engine = std::make_unique<Engine>(*backend);

        auto& obj = engine->CreateObject("Button");
        auto& layout = obj.AddComponent<LayoutRect>();
        layout.SetAnchored({1, 0}, {2, 1}, {-1.5f, 1.0f});  // bottom right
        layout.Apply();
        auto& image = obj.AddComponent<Image>();
        image.image = "art/ui/button.svg";
        button = &obj.AddComponent<Button>();
        button->onClick += [this] { ++clicks; };
        engine->RunFrame(1.0 / 60);
    }
    // The engine was built on a reference to the backend, so it has to go first.
    void TearDown() override {
        engine.reset();
        backend.reset();
        Debug::SetSilent(false);
    }
    Vec2 ButtonPixel() {
        return engine->MainCamera().WorldToScreen(
            Vec2{button->gameObject().transform().position().x, button->gameObject().transform().position().y});
    }
    // SDL copies the event into its queue, so the caller may change and push the same one again.
    // It returns 1 only if the event was queued, not filtered out or failed.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    static void Mouse(Uint32 type, Vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(p.x), e.button.y = int(p.y);
        Push(e);
    }

    std::unique_ptr<SdlBackend> backend;
    std::unique_ptr<Engine> engine;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(EngineOnSdl, MouseClickOnTheButtonClicksIt) {
    const Vec2 p = ButtonPixel();
    EXPECT_GT(p.x, 320);  // laid out in the bottom right
    EXPECT_GT(p.y, 180);
    // Press and release are both queued before the frame, so a click shorter than a frame must
    // still count.
    Mouse(SDL_MOUSEBUTTONDOWN, p);
    Mouse(SDL_MOUSEBUTTONUP, p);
    engine->RunFrame(1.0 / 60);
    EXPECT_EQ(clicks, 1);

    // Pressed elsewhere: no click.
    Mouse(SDL_MOUSEBUTTONDOWN, {10, 10});
    Mouse(SDL_MOUSEBUTTONUP, {10, 10});
    engine->RunFrame(1.0 / 60);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EngineOnSdl, TouchOnTheButtonClicksIt) {
    const Vec2 p = ButtonPixel();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    // SDL gives finger positions as fractions of the window, so pixel 320 of 640 becomes 0.5.
    e.tfinger.x = p.x / 640.0f, e.tfinger.y = p.y / 360.0f;
    Push(e);
    // Only the type changes; the release keeps the finger id and position of the press.
    e.type = SDL_FINGERUP;
    Push(e);
    engine->RunFrame(1.0 / 60);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EngineOnSdl, AClickCanPlayASound) {
    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(4410, 0.25f);
    auto& source = button->gameObject().AddComponent<AudioSource>();
    source.clip = clip;
    // Added beside the counting handler from SetUp, not in its place.
    button->onClick += [&] { source.Play(); };
    const Vec2 p = ButtonPixel();
    Mouse(SDL_MOUSEBUTTONDOWN, p);
    Mouse(SDL_MOUSEBUTTONUP, p);
    engine->RunFrame(1.0 / 60);
    EXPECT_TRUE(source.IsPlaying());
    // Checks that the sound got as far as the backend's mixer, beyond what the component reports
    // of itself.
    EXPECT_EQ(backend->GetMixer().ActiveVoices(), 1);
}

}  // namespace
}  // namespace puffkin
