/*
 * Measures the player's voice range as a three-state sequence driven by pitch reports. Init
 * records the resting places, parks the panel and bars off screen and connects the bars, so it has
 * to run before Show. Show resets the state and slides the panel in, and UpdateTones then feeds
 * the bar that belongs to the state. A full bar calls back to advance the state, the second one
 * also writing both tones to the save. Hide stops the listening, slides everything out and runs
 * the action handed to Show.
 */
#include "screens/UICalibration.h"

#include <algorithm>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "screens/UISoundBar.h"

namespace puffkin {

void UICalibration::Inject(Container& c) {
    c.Require(_gameController, *this);
    c.Require(_pitchDetector, *this);
    c.Require(_puffkin, *this);
    c.Require(_saveGame, *this);
}

// Start, Init and Show all call this, and the flag keeps one press from being handled twice. It is
// set even when a button is missing, so the buttons must be assigned before the first call.
void UICalibration::AttachButtons() {
    if (_run.buttonsAttached) return;
    _run.buttonsAttached = true;
    if (_okButton) _run.okClick = _okButton->onClick.Subscribe([this] { OnOKButton(); });
    if (_cancelButton) _run.cancelClick = _cancelButton->onClick.Subscribe([this] { OnCancelButton(); });
}

// Does nothing while connected, so one report never reaches UpdateTones twice. The same connection
// is what isMeasuring reads.
void UICalibration::AttachPitch() {
    if (_run.pitch.connected()) return;
    _run.pitch = _pitchDetector->onPitchDetected.Subscribe(
        [this](const std::vector<float>& pitchList, int samples, float db) { UpdateTones(pitchList, samples, db); });
}

void UICalibration::DetachPitch() { _run.pitch.Disconnect(); }

void UICalibration::OnDestroy() {
    // These callbacks hold this component's pointer, so none may stay subscribed after it is gone.
    for (Connection* c : {&_run.pitch, &_run.okClick, &_run.cancelClick, &_run.lowFull, &_run.highFull})
        c->Disconnect();
}

void UICalibration::PlaceMessage(TextLabel& message) {
    const Vec3 p = message.transform().localPosition();
    // The position is the text's centre, so half its height is taken off a fixed top of 1.3: a
    // text 0.6 high sits at 1.0, one 1.2 high at 0.7.
    const float y = 1.3f - TextExtent(message.text, message.fontSize).y / 2;
    message.transform().SetLocalPosition(Vec3{p.x, y, p.z});
}

void UICalibration::OnLanguageChanged() {
    for (TextLabel* t : {_lowestToneHintText, _highestToneHintText, _doneText})
        if (t) PlaceMessage(*t);
}

void UICalibration::SetTextActive(TextLabel* text, bool active) {
    if (text) text->gameObject().SetActive(active);
}

void UICalibration::SetButtonActive(Button* button, bool active) {
    if (button) button->gameObject().SetActive(active);
}

UICalibration::Column UICalibration::ColumnFor(float screenWidth) {
    constexpr float kMargin = 0.25f;
    // Width 20 gives scale 1 and x 2.4. Width 12 still gives scale 1, but x drops to 0.5 to keep
    // the right margin. Width 8 gives scale 7.5 / 10.5, about 0.71, and x 0.
    const float scale = std::clamp((screenWidth - 2 * kMargin) / kPanelWidth, 0.1f, 1.0f);
    const float x = std::min(screenWidth * 0.12f, screenWidth / 2 - kPanelWidth * scale / 2 - kMargin);
    return {std::max(x, 0.0f), scale};
}

void UICalibration::Init() {
    AttachButtons();
    // A second pass would record the parked places as the resting ones and connect the bars again.
    if (_run.isInitialized) return;
    const Vec2 size = ScreenService::ScreenSizeWorld();
    const Rect screen = ScreenService::ScreenRectWorld();
    if (_lowestSoundBar) _run.lowestToneOriginalPosition = _lowestSoundBar->transform().position().xy();
    if (_highestSoundBar) _run.highestToneOriginalPosition = _highestSoundBar->transform().position().xy();
    if (_panel) _run.panelOriginalPosition = _panel->transform().position().xy();

    // Parked half a screen above the top edge: with the top at 5 and a height of 10, the panel
    // waits at y 10.
    if (_panel) _panel->transform().SetPosition(Vec3{_run.panelOriginalPosition.x, screen.yMax + size.y * 0.5f, 0});
    if (_lowestSoundBar)
        _lowestSoundBar->transform().SetPosition(Vec3{_run.lowestToneOriginalPosition.x, screen.yMin - 1, 0});
    if (_highestSoundBar)
        _highestSoundBar->transform().SetPosition(Vec3{_run.highestToneOriginalPosition.x, screen.yMax + 1, 0});

    if (_lowestSoundBar)
        _run.lowFull =
            _lowestSoundBar->onSoundBarFull.Subscribe([this](std::int32_t midi) { OnLowestToneFound(midi); });
    if (_highestSoundBar)
        _run.highFull =
            _highestSoundBar->onSoundBarFull.Subscribe([this](std::int32_t midi) { OnHighestToneFound(midi); });
    _run.isInitialized = true;
}

void UICalibration::Show(std::function<void()> onHideComplete) {
    AttachButtons();
    _run.onComplete = std::move(onHideComplete);
    _run.state = State::LowestTone;
    _run.isOpen = true;
    if (_lowestSoundBar) _lowestSoundBar->Restart();
    if (_highestSoundBar) _highestSoundBar->Restart();

    SetTextActive(_lowestToneHintText, true);
    SetTextActive(_highestToneHintText, false);
    SetTextActive(_doneText, false);
    SetButtonActive(_okButton, false);
    SetButtonActive(_cancelButton, true);

    // The bars collect untransposed numbers; the next level computes its transposition afresh.
    _gameController->ResetTransposition();
    // No low tone yet; OnLowestToneFound fills this in before the upper bar is fed.
    _run.lowestMidi = -1;

    _run.meterTarget = _run.meterLevel = 0;
    if (_levelMeter) {
        const Vec3 s = _levelMeter->transform().localScale();
        _levelMeter->transform().SetLocalScale(Vec3{0, s.y, 0});
    }

    gameObject().SetActive(true);

    auto& tweens = engine().Tweens();
    if (!_panel) {
        // With no panel there is no slide to wait for, so listening starts at once.
        AttachPitch();
        return;
    }
    // The panel drops 0.5 below its resting height and then settles back up, a quarter second each
    // way. The id is kept so that Hide can stop the drop.
    _run.panelShow =
        tweens.CreateSequence(&gameObject())
            .Append(tweens.MoveY(*_panel, _run.panelOriginalPosition.y - 0.5f, 0.25).SetEase(Ease::OutSine))
            .Append(tweens.MoveY(*_panel, _run.panelOriginalPosition.y, 0.25).SetEase(Ease::InOutSine))
            .OnComplete([this] {
                _run.panelShow = 0;
                if (!_run.isOpen) return;  // closed while dropping in
                if (_lowestSoundBar)
                    _run.lowBarShow = engine()
                                          .Tweens()
                                          .MoveY(_lowestSoundBar->gameObject(), _run.lowestToneOriginalPosition.y, 0.25)
                                          .SetDelay(0.1)
                                          .id();
                // Listening starts only once the panel is in place, so sounds made during the drop
                // neither fill a bar nor steer the avatar.
                AttachPitch();
            })
            .id();
}

void UICalibration::Hide() {
    // One close per opening: a second press while the screen slides out must not run the
    // completion action twice.
    if (!_run.isOpen) return;
    _run.isOpen = false;
    // Detached before the slides begin: a report during the way out could still fill the upper bar
    // and store a range the player had just cancelled.
    DetachPitch();
    const Vec2 size = ScreenService::ScreenSizeWorld();
    const Rect screen = ScreenService::ScreenRectWorld();
    auto& tweens = engine().Tweens();
    // Zero means no slide was started. A show slide left running would pull against the slide out
    // below.
    for (std::uint64_t* show : {&_run.panelShow, &_run.lowBarShow, &_run.highBarShow}) {
        if (*show) tweens.Cancel(*show);
        *show = 0;
    }
    if (_lowestSoundBar) tweens.MoveY(_lowestSoundBar->gameObject(), screen.yMin - 1, 0.25);
    if (_highestSoundBar) tweens.MoveY(_highestSoundBar->gameObject(), screen.yMax + 1, 0.25).SetDelay(0.1);
    auto finish = [this] {
        gameObject().SetActive(false);
        if (_run.onComplete) {
            // The action is taken out and the member cleared before the call, so an action that
            // opens the screen again can set a new one without losing it. Deactivating first
            // serves the same case, since the reopened screen stays active.
            auto action = std::move(_run.onComplete);
            _run.onComplete = nullptr;
            action();
        }
    };
    if (!_panel) {
        finish();
        return;
    }
    tweens.CreateSequence(&gameObject())
        .Append(tweens.MoveY(*_panel, _run.panelOriginalPosition.y - 0.5f, 0.25).SetEase(Ease::OutSine))
        .Append(tweens.MoveY(*_panel, screen.yMax + size.y * 0.5f, 0.25).SetEase(Ease::InOutSine))
        .OnComplete(finish);
}

void UICalibration::OnOKButton() {
    // Confirming counts only once both tones have been stored.
    if (_run.state == State::Done) Hide();
}

void UICalibration::OnCancelButton() {
    if (!_run.isOpen) return;
    Hide();  // nothing was stored yet: the range the player had stays
}

void UICalibration::OnLowestToneFound(std::int32_t midi) {
    SetTextActive(_lowestToneHintText, false);
    SetTextActive(_highestToneHintText, true);
    // The upper bar enters only now, from where Init parked it above the screen. Its id lets a
    // close in that quarter second stop it.
    if (_highestSoundBar)
        _run.highBarShow =
            engine().Tweens().MoveY(_highestSoundBar->gameObject(), _run.highestToneOriginalPosition.y, 0.25).id();
    _run.state = State::HighestTone;
    _run.lowestMidi = midi;  // stored with the high one, so the pair on disk is never half new
}

void UICalibration::OnHighestToneFound(std::int32_t midi) {
    SetTextActive(_highestToneHintText, false);
    SetTextActive(_doneText, true);
    SetButtonActive(_okButton, true);
    // The new range is stored below, so there is nothing left to cancel.
    SetButtonActive(_cancelButton, false);
    // From here UpdateTones feeds no bar, whatever the player sings.
    _run.state = State::Done;
    _saveGame->SetLowestTone(_run.lowestMidi);
    _saveGame->SetHighestTone(midi);
}

void UICalibration::UpdateTones(const std::vector<float>& pitchList, int /*samples*/, float db) {
    // Levels map linearly onto 0..1: -30 dB gives 0.5, while -60 and below give 0. Sounds between
    // -60 and -40 dB move the meter without counting as voice.
    _run.meterTarget = std::clamp((db - kMeterFloorDb) / (kMeterCeilingDb - kMeterFloorDb), 0.0f, 1.0f);
    int lane = 1;
    if (db >= kSilenceDb) {
        _puffkin->Implode();
        const std::int32_t tone = _gameController->GetBestMidiFromPitchList(pitchList);
        // No usable tone in the report: the avatar keeps its lane, because ChangeLevel below is
        // skipped.
        if (tone < 0) return;
        switch (_run.state) {
        case State::LowestTone:
            if (_lowestSoundBar) _lowestSoundBar->AddTone(tone);
            lane = 0;
            break;
        case State::HighestTone:
            // Only tones strictly above the low one count: after a low tone of 48, another 48
            // sends the avatar to lane 0 and 49 feeds the upper bar.
            if (tone > _run.lowestMidi) {
                if (_highestSoundBar) _highestSoundBar->AddTone(tone);
                lane = 2;
            } else {
                lane = 0;
            }
            break;
        case State::Done: lane = 1; break;
        }
    } else {
        _puffkin->TryExplode();
        lane = 1;
    }
    _puffkin->ChangeLevel(lane, 3);
}

void UICalibration::Update() {
    // The meter jumps up with the voice and falls back smoothly.
    const float dt = engine().DeltaTime();
    // Without reports the last target would stand forever, so it is dropped to let the meter fall.
    if (!isMeasuring()) _run.meterTarget = 0;
    if (_run.meterTarget >= _run.meterLevel) _run.meterLevel = _run.meterTarget;
    else _run.meterLevel = std::max(_run.meterTarget, _run.meterLevel - 0.8f * dt);
    if (_levelMeter) {
        const Vec3 s = _levelMeter->transform().localScale();
        _levelMeter->transform().SetLocalScale(Vec3{_run.meterLevel, s.y, 0});
    }
}

void UICalibration::RemapReferences(const CloneMap& map) {
    map.Remap(_panel);
    map.Remap(_lowestSoundBar);
    map.Remap(_highestSoundBar);
    map.Remap(_lowestToneHintText);
    map.Remap(_highestToneHintText);
    map.Remap(_doneText);
    map.Remap(_okButton);
    map.Remap(_cancelButton);
    map.Remap(_levelMeter);
}

}  // namespace puffkin
