#pragma once
// What the engine needs from a backend: input, drawing, sound out, capture and a clock.
// SdlBackend (platform/sdl) and HeadlessBackend (platform/engine) implement it.
#include <string>
#include <vector>

#include "platform/audio/Microphone.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Input.h"
#include "platform/engine/Render.h"

namespace puffkin {

class IBackend {
public:
    virtual ~IBackend() = default;
    // Appends the input that arrived since the last call.
    virtual void PumpEvents(std::vector<InputEvent>& out) = 0;
    virtual void Present(const DrawList& items, const CameraView& camera) = 0;
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    virtual IMicrophone& GetMicrophone() = 0;
    virtual Mixer& GetMixer() = 0;
    // Seconds since start: the wall clock for the app, the stepped clock when headless.
    virtual double NowSeconds() const = 0;
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual bool IsFullscreen() const = 0;
    // Whether the program may end itself: a desktop window can, a browser page cannot (it is
    // left by closing the tab or going back), so nothing there offers to quit.
    virtual bool CanQuit() const { return true; }
    // Headless backends advance their clock here at the start of each engine frame; backends on
    // the wall clock ignore it.
    virtual void StepClock(double /*dt*/) {}
};

}  // namespace puffkin
