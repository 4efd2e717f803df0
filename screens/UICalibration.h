#pragma once
// The voice-range calibration screen: the player holds a low tone until the lower bar is full,
// then a higher tone until the upper bar is full, then confirms. The avatar acts as a live
// indicator, and a small meter shows the voice level arriving.
//
// The stored range stays as it is until both tones are found, and is then replaced in one go:
// cancelling, or quitting the game, halfway keeps the range the player had.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class GameController;
class GameObject;
class Image;
class MicrophonePitchDetector;
class Puffkin;
class SaveGame;
class TextLabel;
class UISoundBar;

class UICalibration : public ComponentOf<UICalibration> {
public:
    enum class State : std::int32_t { LowestTone = 0, HighestTone = 1, Done = 2 };

    static constexpr float kSilenceDb = -40.0f;
    // The meter spans this range of levels.
    static constexpr float kMeterFloorDb = -60.0f;
    static constexpr float kMeterCeilingDb = 0.0f;

    // The panel and its two bars stand in a column right of the avatar. On a narrow screen the
    // column moves left so the panel stays whole, and shrinks once even that is not enough.
    static constexpr float kPanelWidth = 10.5f;
    struct Column {
        float x;      // from the screen's centre, world units
        float scale;  // of the panel and the bars
    };
    static Column ColumnFor(float screenWidth);
    // A message stands with its first line at the same height however many lines it takes.
    static void PlaceMessage(TextLabel& message);

    // Scene references.
    GameObject* _panel = nullptr;
    UISoundBar* _lowestSoundBar = nullptr;
    UISoundBar* _highestSoundBar = nullptr;
    TextLabel* _lowestToneHintText = nullptr;
    TextLabel* _highestToneHintText = nullptr;
    TextLabel* _doneText = nullptr;
    Button* _okButton = nullptr;
    Button* _cancelButton = nullptr;
    Image* _levelMeter = nullptr;  // horizontal scale 0..1 follows the voice level; optional

    void Init();
    void Show(std::function<void()> onHideComplete);
    void Hide();
    void OnOKButton();
    void OnCancelButton();
    void OnLowestToneFound(std::int32_t midi);
    void OnHighestToneFound(std::int32_t midi);
    void UpdateTones(const std::vector<float>& pitchList, int samples, float db);

    GameObject* panel() const { return _panel; }
    UISoundBar* lowestToneText() const { return _lowestSoundBar; }
    UISoundBar* highestToneText() const { return _highestSoundBar; }
    Vec2 lowestToneOriginalPosition() const { return _run.lowestToneOriginalPosition; }
    Vec2 highestToneOriginalPosition() const { return _run.highestToneOriginalPosition; }
    Vec2 panelOriginalPosition() const { return _run.panelOriginalPosition; }
    State state() const { return _run.state; }
    bool isInitialized() const { return _run.isInitialized; }
    // Between Show and the start of Hide.
    bool isOpen() const { return _run.isOpen; }
    // Listening to the pitch event.
    bool isMeasuring() const { return _run.pitch.connected(); }
    float meterLevel() const { return _run.meterLevel; }

    void Inject(Container& c) override;
    void Start() override { AttachButtons(); }
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;
    // The messages, wrapped anew, take their place again.
    void OnLanguageChanged() override;

private:
    void AttachButtons();
    void AttachPitch();
    void DetachPitch();
    static void SetTextActive(TextLabel* text, bool active);
    static void SetButtonActive(Button* button, bool active);

    GameController* _gameController = nullptr;
    MicrophonePitchDetector* _pitchDetector = nullptr;
    Puffkin* _puffkin = nullptr;
    SaveGame* _saveGame = nullptr;
    // Where the calibration is; a copy starts closed.
    struct Run {
        bool isInitialized = false;
        State state = State::LowestTone;
        Vec2 highestToneOriginalPosition, lowestToneOriginalPosition, panelOriginalPosition;
        std::int32_t lowestMidi = -1;
        std::function<void()> onComplete;
        bool isOpen = false;
        std::uint64_t lowBarShow = 0, highBarShow = 0, panelShow = 0;
        float meterTarget = 0, meterLevel = 0;
        Connection pitch, okClick, cancelClick, lowFull, highFull;
        bool buttonsAttached = false;
    };
    FreshOnCopy<Run> _run;

    // Slides of the bars into view; a close stops them so no bar is left on screen.
};

}  // namespace puffkin
