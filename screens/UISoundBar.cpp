#include "screens/UISoundBar.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Renderer.h"

namespace puffkin {

UISoundBar::UISoundBar(const UISoundBar& o)
    : ComponentOf<UISoundBar>(o), _frameImage(o._frameImage), _barImage(o._barImage), _toneText(o._toneText),
      _basicColor(o._basicColor), _fullColor(o._fullColor), _gameController(o._gameController) {}

void UISoundBar::Inject(Container& c) {
    if (!_gameController) c.Fill(_gameController);
}

float UISoundBar::fill() const { return _barImage ? _barImage->transform().localScale().x : 0.0f; }

void UISoundBar::Restart() {
    _dequeueElapsedTime = _dequeueProtectionTime();
    if (_barImage) _barImage->transform().SetLocalScale(Vec3{0, 1, 0});
    if (_barImage) _barImage->color = _basicColor;
    if (_frameImage) _frameImage->color = _basicColor;
    _tones = {};
    _desiredScale = 0;
    _fullBarReached = false;
    if (_toneText) _toneText->SetText(kNoTone);
}

void UISoundBar::AddTone(std::int32_t tone) {
    if (_fullBarReached) return;
    _tones.push_back(tone);
    _dequeueElapsedTime = _firstDequeueProtectionTime;
}

std::int32_t UISoundBar::BestTone() {
    _scratch.assign(_tones.begin(), _tones.end());
    return _gameController ? _gameController->GetBestMidiFromMidiList(_scratch) : -1;
}

void UISoundBar::Update() { Step(engine().DeltaTime()); }

void UISoundBar::Step(float dt) {
    if (_fullBarReached) return;

    float rate = 1.0f / _fullEnqueueDuration;
    _dequeueElapsedTime -= dt;
    if (_dequeueElapsedTime <= 0) {
        if (!_tones.empty()) _tones.pop_front();
        _dequeueElapsedTime = _dequeueProtectionTime();
        rate = 1.0f / _fullDequeueDuration;
    }

    if (_toneText) {
        if (_tones.empty()) {
            _toneText->SetText(kNoTone);
        } else {
            const std::int32_t best = BestTone();
            _toneText->SetText(best == -1 ? std::string(kNoTone) : RAPTPitchDetectorExtensions::MidiToNote(best));
        }
    }

    _desiredScale = std::min(float(_tones.size()) / float(_fullBarSamplesCount), 1.0f);

    float b = fill();
    if (!Approximately(b, _desiredScale)) {
        const float step = rate * dt;
        const float gap = _desiredScale - b;
        if (step >= std::fabs(gap)) b = _desiredScale;
        else b += gap > 0 ? step : -step;
        if (_barImage) {
            const Vec3 s = _barImage->transform().localScale();
            _barImage->transform().SetLocalScale(Vec3{b, s.y, 0});
        }
    }

    if (int(_tones.size()) >= _fullBarSamplesCount && Approximately(b, 1.0f)) {
        if (_barImage) _barImage->color = _fullColor;
        if (_frameImage) _frameImage->color = _fullColor;
        const std::int32_t best = BestTone();
        _fullBarReached = true;
        onSoundBarFull(best);
    }
}

void UISoundBar::RemapReferences(const CloneMap& map) {
    map.Remap(_frameImage);
    map.Remap(_barImage);
    map.Remap(_toneText);
}

}  // namespace puffkin
