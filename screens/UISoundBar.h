#pragma once
// A filling bar that collects sung tones and reports the most frequent one once a tone has been
// held long enough: at least 12 tones queued and the fill, growing at most 0.5 per second, at 1.
// When the tones stop, the queue drains 0.5 s after the last one, one tone every 0.125 s.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/engine/Render.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class Image;
class TextLabel;

class UISoundBar : public ComponentOf<UISoundBar> {
public:
    // The note shown while no tone is held: nothing, rather than a lone dash beside an empty bar.
    static constexpr const char* kNoTone = "";
    static constexpr int _fullBarSamplesCount = 12;
    static constexpr float _fullDequeueDuration = 1.5f;
    static constexpr float _firstDequeueProtectionTime = 0.5f;
    static constexpr float _fullEnqueueDuration = 2.0f;
    static constexpr float _dequeueProtectionTime() { return _fullDequeueDuration / _fullBarSamplesCount; }

    // Scene references and settings.
    Image* _frameImage = nullptr;
    Image* _barImage = nullptr;  // its horizontal scale, 0 to 1, is the fill
    TextLabel* _toneText = nullptr;
    Color _basicColor{1, 1, 1, 1};
    Color _fullColor{0.4f, 1, 0.5f, 1};

    // Raised once when the bar is full, with the tone found.
    FreshOnCopy<Event<std::int32_t>> onSoundBarFull;  // a copy has no listeners

    void Restart();
    void AddTone(std::int32_t tone);

    std::size_t toneCount() const { return _run.tones.size(); }
    const std::deque<std::int32_t>& tones() const { return _run.tones; }
    float fill() const;
    float desiredScale() const { return _run.desiredScale; }
    bool fullBarReached() const { return _run.fullBarReached; }
    float dequeueElapsedTime() const { return _run.dequeueElapsedTime; }

    void Inject(Container& c) override;
    void Start() override { Restart(); }
    void Update() override;
    // One frame step of dt seconds (Update passes the frame time).
    void Step(float dt);
    void RemapReferences(const CloneMap& map) override;

private:
    std::int32_t BestTone();

    GameController* _gameController = nullptr;
    // The tones heard so far; a copy starts empty.
    struct Run {
        std::deque<std::int32_t> tones;
        std::vector<int> scratch;  // the queue copied for the most-frequent search
        float dequeueElapsedTime = _dequeueProtectionTime();
        float desiredScale = 0;
        bool fullBarReached = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
