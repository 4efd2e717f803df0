/*
 * Turns a stream of sung tones into a filling bar and raises one event when the bar is full.
 * AddTone queues tones and puts off the draining, while Step, run each frame, drains the queue,
 * updates the note shown and moves the bar towards the queue's share of 12. Once full, the bar
 * ignores tones and steps until Restart clears it.
 */
#include "screens/UISoundBar.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Math.h"

namespace puffkin {

void UISoundBar::Inject(Container& c) { c.Require(_gameController, *this); }

// The bar's horizontal scale is the only record of the fill; Step reads it back from here.
float UISoundBar::fill() const { return _barImage->transform().localScale().x; }

void UISoundBar::Restart() {
    _run.dequeueElapsedTime = _dequeueProtectionTime();
    _barImage->transform().SetLocalScale(Vec3{0, 1, 0});
    _barImage->color = _basicColor;
    _frameImage->color = _basicColor;
    _run.tones = {};
    _run.desiredScale = 0;
    _run.fullBarReached = false;
    _toneText->SetText(kNoTone);
}

void UISoundBar::AddTone(std::int32_t tone) {
    if (_run.fullBarReached) return;
    _run.tones.push_back(tone);
    // Every tone restarts the 0.5 s wait, so nothing drains while tones keep coming.
    _run.dequeueElapsedTime = _firstDequeueProtectionTime;
}

std::int32_t UISoundBar::BestTone() {
    // The queue is copied into a kept vector, whose storage is reused from frame to frame.
    _run.scratch.assign(_run.tones.begin(), _run.tones.end());
    return _gameController->GetBestMidiFromMidiList(_run.scratch);
}

void UISoundBar::Update() { Step(engine().DeltaTime()); }

void UISoundBar::Step(float dt) {
    if (_run.fullBarReached) return;

    float rate = 1.0f / _fullEnqueueDuration;
    _run.dequeueElapsedTime -= dt;
    if (_run.dequeueElapsedTime <= 0) {
        // The timer also runs out on an empty queue, where pop_front would be undefined.
        if (!_run.tones.empty()) _run.tones.pop_front();
        _run.dequeueElapsedTime = _dequeueProtectionTime();
        rate = 1.0f / _fullDequeueDuration;
    }

    if (_run.tones.empty()) {
        _toneText->SetText(kNoTone);
    } else {
        const std::int32_t best = BestTone();
        // A best tone of -1 means that none was found, and the label shows kNoTone.
        _toneText->SetText(best == -1 ? std::string(kNoTone) : RAPTPitchDetectorExtensions::MidiToNote(best));
    }

    _run.desiredScale = std::min(float(_run.tones.size()) / float(_fullBarSamplesCount), 1.0f);

    float b = fill();
    if (!Approximately(b, _run.desiredScale)) {
        const float step = rate * dt;
        const float gap = _run.desiredScale - b;
        // Landing on the target prevents overshoot: at 0.5 per second a frame of 0.1 s moves 0.05,
        // more than a gap of 0.03.
        if (step >= std::fabs(gap)) b = _run.desiredScale;
        else b += gap > 0 ? step : -step;
        const Vec3 s = _barImage->transform().localScale();
        _barImage->transform().SetLocalScale(Vec3{b, s.y, 0});
    }

    if (int(_run.tones.size()) >= _fullBarSamplesCount && Approximately(b, 1.0f)) {
        _barImage->color = _fullColor;
        _frameImage->color = _fullColor;
        const std::int32_t best = BestTone();
        // Set before the event is raised, so that a listener calling Restart does not have its
        // reset undone.
        _run.fullBarReached = true;
        onSoundBarFull(best);
    }
}

void UISoundBar::RemapReferences(const CloneMap& map) {
    map.Remap(_frameImage);
    map.Remap(_barImage);
    map.Remap(_toneText);
}

}  // namespace puffkin
