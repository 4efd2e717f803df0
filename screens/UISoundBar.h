#pragma once
// A filling bar that collects sung tones and reports the most frequent one once a tone has been
// held long enough: at least 12 tones queued and the fill, growing at most 0.5 per second, at 1.
// When the tones stop, the queue drains 0.5 s after the last one, one tone every 0.125 s.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Component.h"
#include "platform/Container.h"
#include "platform/Event.h"
#include "platform/Render.h"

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

    UISoundBar() = default;
    // Copies the settings and references, not the listeners or the run-time state.
    UISoundBar(const UISoundBar& o);

    // Scene references and settings.
    Image* _frameImage = nullptr;
    Image* _barImage = nullptr;   // its horizontal scale, 0 to 1, is the fill
    TextLabel* _toneText = nullptr;
    Color _basicColor{1, 1, 1, 1};
    Color _fullColor{0.4f, 1, 0.5f, 1};

    // Raised once when the bar is full, with the tone found.
    Event<std::int32_t> onSoundBarFull;

    void Restart();
    void AddTone(std::int32_t tone);

    std::size_t toneCount() const { return _tones.size(); }
    const std::deque<std::int32_t>& tones() const { return _tones; }
    float fill() const;
    float desiredScale() const { return _desiredScale; }
    bool fullBarReached() const { return _fullBarReached; }
    float dequeueElapsedTime() const { return _dequeueElapsedTime; }

    void SetGameController(GameController* gameController) { _gameController = gameController; }
    void Inject(Container& c) override;
    void Start() override { Restart(); }
    void Update() override;
    // One frame step of dt seconds (Update passes the frame time).
    void Step(float dt);
    void RemapReferences(const CloneMap& map) override;

private:
    std::int32_t BestTone();

    GameController* _gameController = nullptr;
    std::deque<std::int32_t> _tones;
    std::vector<int> _scratch;  // the queue copied for the most-frequent search
    float _dequeueElapsedTime = _dequeueProtectionTime();
    float _desiredScale = 0;
    bool _fullBarReached = false;
};

}  // namespace puffkin
