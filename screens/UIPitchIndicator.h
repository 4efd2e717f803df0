#pragma once
// While a level runs: beside the fish's tail, the note being heard ("E4") and a bar with a needle
// for how many cents it lies off the note of the gap the steering aims at; it fades out in
// silence. Read from the fast readings (every 15 ms), and from the tracker's settled events while
// no confident fast reading has come for kHoldSeconds; drawn behind the obstacles so it
// never hides one; nothing is allocated per frame or per event. The player can switch it off
// (the top menu's toggle, kept in the progress store).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class GameController;
class MicrophonePitchDetector;
class Puffkin;
class SaveGame;
class TextLabel;
struct FastReading;

class UIPitchIndicator : public ComponentOf<UIPitchIndicator, Renderer> {
public:
    static constexpr float kWidth = 1.5f, kHeight = 0.72f;
    static constexpr float kHoldSeconds = 0.35f;  // full after the last voiced event
    static constexpr float kFadeSeconds = 0.4f;
    static constexpr float kRangeCents = 50.0f;  // the bar's half width

    // What the last event heard: voice MIDI (fractional, <= 0 none) and the cents off the
    // target gap's note (valid only with a target).
    float heardMidi() const { return _run.heard; }
    bool hasTarget() const { return _run.hasTarget; }
    float cents() const { return _run.cents; }
    float opacity() const { return _run.opacity; }
    const std::string& noteText() const { return _run.note; }
    bool enabled() const { return _run.enabled; }
    void SetEnabled(bool on);

    // The heard note of one pitch event: the median of its voiced frames, in fractional voice
    // MIDI numbers; 0 when none is voiced or the level is below the steering's silence.
    static float HeardMidi(const std::vector<float>& pitchList, float db);

    void Inject(Container& c) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;

    // The pitch listeners (public for the allocation test).
    void OnPitch(const std::vector<float>& pitchList, float db);
    void OnFastPitch(const FastReading& reading);
    static constexpr int kFastMedian = 3;  // the needle shows the median of the last confident readings

private:
    void Show(float heard);
    void Box(DrawList& out, std::size_t& count, Vec2 c, Vec2 s, Color color) const;
    GameController* _game = nullptr;
    Puffkin* _puffkin = nullptr;
    MicrophonePitchDetector* _pitch = nullptr;
    SaveGame* _save = nullptr;
    // What was heard last; a copy has heard nothing.
    struct Run {
        Connection pitchEvents;
        Connection fastEvents;
        std::array<float, kFastMedian> fast{};
        int fastCount = 0;
        float sinceFast = 1000;
        float heard = 0;
        float cents = 0;
        bool hasTarget = false;
        float sinceVoiced = 1000;
        float opacity = 0;
        bool enabled = true;  // read from the store once, then kept here
        std::string note;
    };
    FreshOnCopy<Run> _run;
};

// Switches the indicator on and off from a button whose caption says which it is.
class UIPitchIndicatorToggle : public ComponentOf<UIPitchIndicatorToggle> {
public:
    static constexpr const char* kOn = "Notes: shown";
    static constexpr const char* kOff = "Notes: hidden";
    UIPitchIndicator* _indicator = nullptr;
    Button* _button = nullptr;
    TextLabel* _caption = nullptr;

    void Toggle();
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void Refresh();
    Connection _click;
};

// The indicator (under parent), and its toggle button in the top menu beside `beside`.
UIPitchIndicator& BuildPitchIndicator(Engine& engine, GameObject* parent);
UIPitchIndicatorToggle& BuildPitchIndicatorToggle(Engine& engine, GameObject* menu, UIPitchIndicator& indicator,
                                                  Button* beside);
}  // namespace puffkin
