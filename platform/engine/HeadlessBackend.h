#pragma once
// A backend without window or sound card, for tests and tools: a stepped clock, a pixel size,
// a mixer pulled in step with the clock, a HeadlessMicrophone, injected input, and the last
// DrawList kept for inspection.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/HeadlessMicrophone.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Backend.h"
#include "platform/system/Math.h"

namespace puffkin {

class HeadlessBackend : public IBackend {
public:
    explicit HeadlessBackend(int width = 1920, int height = 1080, int mixerRate = 48000);

    // Input for the next frame.
    void InjectEvent(const InputEvent& e) { _pending.push_back(e); }
    void ClickPixel(float px, float py);
    // World point through the camera of the last frame (the default view before the first one).
    void ClickWorld(Vec2 world);
    void PressKey(Key k);
    // Changes the pixel size now and delivers a Resize event with the next frame.
    void Resize(int width, int height);
    Vec2 WorldToPixel(Vec2 world) const;

    const DrawList& lastDrawList() const { return _last; }
    const CameraView& lastCamera() const { return _lastCamera; }
    std::int64_t presentCount() const { return _presents; }
    const std::vector<std::string>& openedUrls() const { return _urls; }
    HeadlessMicrophone& microphone() { return _mic; }
    std::int64_t clockFlicks() const { return _flicks; }
    // Peak absolute sample the mixer produced during the last step (sound checks in tests).
    float lastMixPeak() const { return _lastPeak; }
    std::int64_t mixedFrames() const { return _mixedFrames; }

    // IBackend
    void PumpEvents(std::vector<InputEvent>& out) override;
    void Present(const DrawList& items, const CameraView& camera) override;
    int PixelWidth() const override { return _width; }
    int PixelHeight() const override { return _height; }
    IMicrophone& GetMicrophone() override { return _mic; }
    Mixer& GetMixer() override { return _mixer; }
    double NowSeconds() const override { return double(_flicks) / HeadlessMicrophone::kFlicksPerSecond; }
    bool OpenUrl(const std::string& url) override;
    void SetFullscreen(bool on) override { _fullscreen = on; }
    bool IsFullscreen() const override { return _fullscreen; }
    bool CanQuit() const override { return _canQuit; }
    // false plays the part of a browser page, which cannot end itself.
    void SetCanQuit(bool can) { _canQuit = can; }
    void StepClock(double dt) override;

private:
    int _width, _height;
    Mixer _mixer;
    HeadlessMicrophone _mic;
    std::vector<InputEvent> _pending;
    DrawList _last;
    CameraView _lastCamera;
    std::vector<std::string> _urls;
    std::vector<float> _mix;
    std::int64_t _flicks = 0;
    std::int64_t _mixedFrames = 0;
    std::int64_t _presents = 0;
    float _lastPeak = 0;
    bool _fullscreen = false;
    bool _canQuit = true;
};

}  // namespace puffkin
