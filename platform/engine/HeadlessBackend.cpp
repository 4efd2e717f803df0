/*
 * Simulates time, sound and input without devices. StepClock advances an integer clock, renders
 * the mixer frames that have fallen due and brings the microphone to the same instant. Injected
 * events wait in a queue until PumpEvents hands them over, and the camera stored by Present is the
 * one later world clicks are aimed through.
 */
#include "platform/engine/HeadlessBackend.h"

#include <cmath>

namespace puffkin {

HeadlessBackend::HeadlessBackend(int width, int height, int mixerRate)
    : _width(width), _height(height), _mixer(mixerRate) {
    _pending.reserve(16);
}

void HeadlessBackend::StepClock(double dt) {
    if (dt > 0) _flicks += std::llround(dt * double(HeadlessMicrophone::kFlicksPerSecond));
    // Pull the mixer for exactly the frames this stretch of time holds, so voices finish.
    const int rate = _mixer.OutputRate();
    // Computed from the total time rather than from dt, so fractions are not lost: steps worth 333
    // 1/3 frames render 333, 333, then 334. The 128-bit product keeps clock times rate from
    // overflowing.
    const std::int64_t due = std::int64_t(__int128(_flicks) * rate / HeadlessMicrophone::kFlicksPerSecond);
    const int frames = int(due - _mixedFrames);
    _lastPeak = 0;
    if (frames > 0) {
        // Two samples per frame; the buffer only grows, so its tail may hold older samples beyond
        // this step's frames.
        if (_mix.size() < std::size_t(frames) * 2) _mix.resize(std::size_t(frames) * 2);
        _mixer.Render(_mix.data(), frames);
        for (int i = 0; i < frames * 2; ++i) _lastPeak = std::max(_lastPeak, std::fabs(_mix[std::size_t(i)]));
        _mixedFrames = due;
    }
    // Must follow Render, since the microphone is given the mix just produced when leakage is on.
    if (_mic.mixerLeakGain() != 0 && frames > 0) _mic.AdvanceTo(_flicks, _mix.data(), frames, rate);
    else _mic.AdvanceTo(_flicks);
}

void HeadlessBackend::PumpEvents(std::vector<InputEvent>& out) {
    out.insert(out.end(), _pending.begin(), _pending.end());
    _pending.clear();
}

void HeadlessBackend::Present(const DrawList& items, const CameraView& camera) {
    _last = items;  // element-wise assignment: reuses the strings' buffers
    _lastCamera = camera;
    ++_presents;
}

Vec2 HeadlessBackend::WorldToPixel(Vec2 world) const {
    const float h = 2 * _lastCamera.halfHeight;
    const float w = h * float(_width) / float(std::max(1, _height));
    // The view maps to 0..1 on both axes, with y flipped below: a point halfHeight above the
    // camera has vy 1 and lands on pixel row 0.
    const float vx = (world.x - _lastCamera.x) / w + 0.5f, vy = (world.y - _lastCamera.y) / h + 0.5f;
    return {vx * float(_width), (1 - vy) * float(_height)};
}

void HeadlessBackend::ClickPixel(float px, float py) {
    InputEvent down;
    down.type = InputEvent::Type::PointerDown;
    down.x = px;
    down.y = py;
    // Copies the position, so press and release hit the same pixel and are queued together for one
    // PumpEvents call.
    InputEvent up = down;
    up.type = InputEvent::Type::PointerUp;
    _pending.push_back(down);
    _pending.push_back(up);
}

void HeadlessBackend::ClickWorld(Vec2 world) {
    Vec2 p = WorldToPixel(world);
    ClickPixel(p.x, p.y);
}

void HeadlessBackend::PressKey(Key k) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = k;
    _pending.push_back(e);
}

void HeadlessBackend::Resize(int width, int height) {
    _width = width;
    _height = height;
    InputEvent e;
    e.type = InputEvent::Type::Resize;
    e.width = width;
    e.height = height;
    _pending.push_back(e);
}

bool HeadlessBackend::OpenUrl(const std::string& url) {
    _urls.push_back(url);
    return true;
}

}  // namespace puffkin
