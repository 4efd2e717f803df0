/*
 * Leads the player from the title animation through the calibration and tutorial questions to the
 * level table, and from there into levels or the calibration and back. Start subscribes to the
 * widgets, Init parks the title pieces and the table off screen, and PlayIntro brings the pieces
 * in. After that each step is set off by a click, an event of the game controller or the end of an
 * earlier slide, so the flow lives in chains of callbacks. What has to last between them is in
 * _run: the chosen level, whether the title was left, and the pending flag that keeps a second
 * choice out while a move is under way.
 */
#include "screens/MenuController.h"

#include <cmath>

#include <string>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/SaveGame.h"
#include "platform/audio/Microphone.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Tween.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Log.h"
#include "screens/ScreenLayout.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"

namespace puffkin {

namespace {

// Log lines carry floats the way the engine prints them: shortest form that reads back.
std::string Number(float v) {
    // std::to_string writes six decimals: 7.5 arrives as 7.500000 and leaves as 7.5, and 8 loses
    // its point as well. Text without a point, such as inf, passes unchanged.
    std::string s = std::to_string(v);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

void Park(GameObject& obj, float x, float y) { obj.transform().SetPosition(Vec3{x, y, 0}); }

// Slides obj `by` to the left, past the mark by `overshoot` and back; nothing when by <= 0. The
// sequence is returned for more steps.
Sequence SlideLeft(TweenManager& tweens, GameObject& obj, float by, float overshoot, double back) {
    // The start is read once, at the call, so both targets are fixed: from x 0 with by 4 and
    // overshoot 1 the object goes to -5 and returns to -4. For by <= 0 the sequence comes back
    // empty but can still be appended to, as the logo's fade does.
    const float x = obj.transform().position().x;
    auto seq = tweens.CreateSequence(&obj);
    if (by > 0) {
        seq.Append(tweens.MoveX(obj, x - by - overshoot, 0.25).SetEase(Ease::InOutSine));
        seq.Append(tweens.MoveX(obj, x - by, back).SetEase(Ease::InOutSine));
    }
    return seq;
}

}  // namespace

void MenuController::Inject(Container& container) {
    container.Require(_uiController, *this);
    container.Require(_gameController, *this);
    container.Require(_puffkin, *this);
    container.Require(_saveGame, *this);
}

void MenuController::RemapReferences(const CloneMap& map) { map.Remap(_audioSource); }

void MenuController::Start() {
    UIController& ui = *_uiController;
    // These handlers hold a bare this; the connections are kept as members so that Detach can end
    // them.
    _playClick = ui.playButton()->onClick.Subscribe([this] { OnPlayButton(); });
    _levelSelected =
        ui.levelTable()->onLevelSelected.Subscribe([this](int idx, Difficulty d) { OnLevelSelected(idx, d); });
    if (Button* b = ui.calibrationButton()->button())
        _calibrationClick = b->onClick.Subscribe([this] { OnCalibrationButton(); });
    if (Button* b = ui.tutorialButton()->button())
        _tutorialClick = b->onClick.Subscribe([this] { OnTutorialButton(); });
    // The screens measure their resting positions before Init parks them off screen from there.
    ui.Init();
    Init();
    PlayIntro();
}

// Sets the stage for PlayIntro, which must run afterwards. The title halves keep their height and
// the subtitles their x, so each piece later flies in along one axis.
void MenuController::Init() {
    UIController& ui = *_uiController;
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const Rect r = ScreenService::ScreenRectWorld();

    UILogo& logo = *ui.logo();
    // Distances are shares of the screen, to suit any size. On a screen of 20 by 10 centred on
    // zero the title halves wait at x -15 and 15, the subtitles at y -6 and -7.5, and the table at
    // y 10.
    if (auto* s = logo.titleLeft()) Park(s->gameObject(), r.xMin - 0.25f * screen.x, s->transform().position().y);
    if (auto* s = logo.titleRight()) Park(s->gameObject(), r.xMax + 0.25f * screen.x, s->transform().position().y);
    if (auto* s = logo.subtitleLeft()) Park(s->gameObject(), s->transform().position().x, r.yMin - 0.1f * screen.y);
    if (auto* s = logo.subtitleRight()) Park(s->gameObject(), s->transform().position().x, r.yMin - 0.25f * screen.y);
    UILevelsTable& table = *ui.levelTable();
    Park(table.gameObject(), table.transform().position().x, r.yMax + 0.5f * screen.y);

    _cancelGame = _gameController->onCancelGame.Subscribe([this] { OnCancelGame(); });
    _restartGame = _gameController->onRestartGame.Subscribe([this] { OnReplayLevel(); });
    _winGame = _gameController->onWinGame.Subscribe([this] { OnWinGame(); });
    _failGame = _gameController->onFailGame.Subscribe([this] { OnFailGame(); });
    _quitGame = _gameController->onQuitGame.Subscribe([this] { OnExitLevel(); });
    _run.attached = true;

    ui.HidePlayButton(true);
    ui.gameBy()->gameObject().SetActive(true);
    ui.question()->gameObject().SetActive(false);
}

// The delays are tuned to each other, in seconds: the left title hits at 0.5, the right one at
// 0.9, the subtitles land at 1.25 and 1.35, and the play button follows 0.25 after the last
// landing, at 1.6. Changing one duration means checking those after it.
void MenuController::PlayIntro() {
    UIController& ui = *_uiController;
    UILogo* logo = ui.logo();
    auto& tweens = engine().Tweens();
    if (Sprite* piece = logo->titleLeft()) {
        GameObject& obj = piece->gameObject();
        const float x = logo->titleLeftOriginalPosition().x;
        auto seq = tweens.CreateSequence(&obj);
        // The piece runs one unit past its place, the camera shakes at that furthest point, and
        // the last 0.1 seconds bring it back.
        seq.Append(tweens.MoveX(obj, x + 1, 0.5).SetEase(Ease::InSine));
        seq.AppendCallback(Safe([this] { Shake(); }));
        seq.Append(tweens.MoveX(obj, x, 0.1).SetEase(Ease::OutSine));
    }
    if (Sprite* piece = logo->titleRight()) {
        GameObject& obj = piece->gameObject();
        const float x = logo->titleRightOriginalPosition().x;
        auto seq = tweens.CreateSequence(&obj);
        seq.AppendInterval(0.4);
        seq.Append(tweens.MoveX(obj, x - 0.5f, 0.5).SetEase(Ease::InSine));
        seq.AppendCallback(Safe([this] { Shake(); }));
        seq.Append(tweens.MoveX(obj, x, 0.1).SetEase(Ease::OutSine));
    }
    if (Sprite* piece = logo->subtitleLeft()) {
        tweens.Move(piece->gameObject(), logo->subtitleLeftOriginalPosition(), 0.25)
            .SetDelay(1.0)
            .SetEase(Ease::InSine)
            .OnComplete(Safe([this] { PlayHitSound(); }));
    }
    // Shared by both branches below, because the play button is shown from here: without it the
    // player could not leave the title.
    auto landed = Safe([this] {
        _puffkin->TryExplode();
        PlayExplodeSound();
        engine().DelayedCall(0.25, Safe([this] { _uiController->ShowPlayButton(true); }), &gameObject());
    });
    if (logo->subtitleRight()) {
        tweens.Move(logo->subtitleRight()->gameObject(), logo->subtitleRightOriginalPosition(), 0.25)
            .SetDelay(1.1)
            .SetEase(Ease::InSine)
            .OnComplete(landed);
    } else {
        // Without the right subtitle the same moment is kept: its delay of 1.1 plus its flight of
        // 0.25.
        engine().DelayedCall(1.35, landed, &gameObject());
    }
    TextLabel* gameBy = ui.gameBy();
    tweens.Value(&gameBy->gameObject(), 0.0f, 1.0f, 1.0, [gameBy](float a) { gameBy->SetAlpha(a); })
        .SetDelay(1.5)
        .SetEase(Ease::InOutSine);
}

void MenuController::Shake() {
    auto& tweens = engine().Tweens();
    GameObject& cam = engine().CameraObject();
    auto seq = tweens.CreateSequence(&gameObject());
    // Five turns of 0.05 seconds swing to alternate sides and shrink. The last one goes to 0, so
    // the camera is not left turned.
    for (float angle : {0.5f, -0.3f, 0.2f, -0.1f, 0.0f})
        seq.Append(tweens.RotateLocal(cam, Vec3{0, angle, 0}, 0.05).SetEase(Ease::InOutSine));
    PlayHitSound();
}

void MenuController::PlayHitSound() {
    if (_hit.empty()) return;
    // The index is raised after use and may equal the size, so it is wrapped here before the
    // access. Three clips play as 0, 1, 2, 0.
    if (_run.hitIdx >= int(_hit.size())) _run.hitIdx = 0;
    _audioSource->clip = _hit[std::size_t(_run.hitIdx)];
    ++_run.hitIdx;
    _audioSource->Play();
}

void MenuController::PlayExplodeSound() {
    // The hit sounds use the same source, so the clip has to be set again before each Play.
    _audioSource->clip = _explode;
    _audioSource->Play();
}

void MenuController::OnPlayButton() { TransitFromIntro(); }

void MenuController::TransitFromIntro() {
    // A second press (two clicks in one frame, or a key and a click) must not run the slide twice.
    if (_run.leftTitle) return;
    _run.leftTitle = true;
    UIController& ui = *_uiController;
    auto& tweens = engine().Tweens();
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const ScreenLayout layout = ScreenLayout::For(screen);
    // menuShift points to the left as a negative number, while SlideLeft wants a distance.
    // ResetPuffkinForMenu adds the same shift to find the menu pose again.
    const float quarter = -layout.menuShift;

    ui.HidePlayButton(true);

    SlideLeft(tweens, _puffkin->gameObject(), quarter, 1, 0.25);
    UILogo* logo = ui.logo();
    GameObject& logoObj = logo->gameObject();
    auto logoSeq = SlideLeft(tweens, logoObj, quarter, 0.5f, 0.1);
    // The logo may take the half beside the table, or the full width on a narrow screen.
    const float room = layout.narrow ? screen.x : screen.x * 0.5f;
    Debug::Log("Screen half: " + Number(room));
    Debug::Log("Logo width: " + Number(logo->width()));
    if (logo->width() > room) {
        // Remembered for the rest of the run: HideLogoSide and ShowLogoSide then leave the logo
        // alone, as their fades would bring back one that does not fit. With 20 units of screen
        // and a wide layout, a logo of 12 exceeds the room of 10.
        _run.isLogoTooBig = true;
        logoSeq.Append(
            tweens.Value(&logoObj, 1.0f, 0.0f, 1.0, [logo](float a) { logo->SetAlpha(a); }).SetEase(Ease::InSine));
    }

    TextLabel* gameBy = ui.gameBy();
    tweens.Value(&gameBy->gameObject(), 1.0f, 0.0f, 0.5, [gameBy](float a) { gameBy->SetAlpha(a); })
        .OnComplete(Safe([this, gameBy] {
            gameBy->gameObject().SetActive(false);
            // On a first start the buttons wait for the answers to the questions, and
            // DeclineCalibration or ShowLogoSide brings them in.
            if (_saveGame->WasCalibrationQuestionAsked()) ShowMenuButtons(0);
        }));

    // Half a second is what the Puffkin's slide takes, 0.25 out and 0.25 back, so the table or the
    // question comes when it has settled.
    engine().DelayedCall(0.5, Safe([this] {
                             UIController& u = *_uiController;
                             if (_saveGame->WasCalibrationQuestionAsked()) {
                                 u.ShowUpperButtonContainer();
                                 u.levelTable()->Show();
                             } else {
                                 u.question()->Show(UIQuestion::kCallibration, Safe([this] { AcceptCalibration(); }),
                                                    Safe([this] { DeclineCalibration(); }));
                             }
                         }),
                         &gameObject());
}

// The question is recorded as asked before the calibration opens. DeclineCalibration does not
// record it, so after a no the saved answer stays as it was.
void MenuController::AcceptCalibration() {
    HideLogoSide();
    _saveGame->SetCalibrationQuestionAsked(true);
    _uiController->calibration()->Show(Safe([this] { TutorialQuestion(); }));
}

// The logo side was not hidden on this path, so the buttons are shown directly, without
// ShowLogoSide and its fade from zero.
void MenuController::DeclineCalibration() {
    _uiController->levelTable()->Show();
    ShowMenuButtons(0);
    _uiController->ShowUpperButtonContainer();
}

void MenuController::TutorialQuestion() {
    _uiController->question()->Show(UIQuestion::kTutorial, Safe([this] { AcceptTutorial(); }),
                                    Safe([this] { DeclineTutorial(); }));
}

// Skips TransitToGame: the table is not on screen yet and AcceptCalibration has already hidden the
// logo side. The cancel button and the bonuses that TransitToGame shows are therefore not shown
// here.
void MenuController::AcceptTutorial() { _gameController->PlayTutorial(); }

void MenuController::DeclineTutorial() {
    // AcceptCalibration hid the logo side, so it has to come back, and with it the menu buttons
    // and the Puffkin's menu pose.
    ShowLogoSide();
    _uiController->levelTable()->Show();
    _uiController->ShowUpperButtonContainer();
}

void MenuController::OnLevelSelected(int levelIdx, Difficulty difficulty) {
    // The pending flag covers the time before the level starts and isRunning() the time after, so
    // a double click on a row cannot start two levels.
    if (_run.transitionPending || _gameController->isRunning()) return;
    _run.selectedLevelIdx = levelIdx;
    _run.selectedDifficulty = difficulty;
    TransitToGameOrAsk();
}

void MenuController::OnTutorialButton() {
    if (_run.transitionPending || _gameController->isRunning()) return;
    // The tutorial has no row in the table; -1 goes through to PlayLevel in place of an index.
    _run.selectedLevelIdx = -1;
    TransitToGameOrAsk();
}

// Without a microphone no note is heard and the level is lost for no reason the player can see:
// they are told so first, and play only if they still want to.
void MenuController::TransitToGameOrAsk() {
    const IMicrophone& mic = engine().Microphone();
    UIQuestion* question = _uiController->question();
    if ((mic.IsRecording() && mic.IsAvailable()) || !question) {
        TransitToGame();
        return;
    }
    // Another question is still open, and showing this one would take its place, so the choice is
    // dropped.
    if (question->isWaitingForAnswer()) return;
    // Blocks the table and the menu buttons while the question waits. Both answers must clear the
    // flag, otherwise every later choice would be ignored.
    _run.transitionPending = true;
    question->Show(ScreenTexts::kNoMicrophone, Safe([this] {
                       _run.transitionPending = false;
                       TransitToGame();
                   }),
                   Safe([this] { _run.transitionPending = false; }));
}

void MenuController::OnCalibrationButton() {
    if (_run.transitionPending || _gameController->isRunning()) return;
    TransitToCalibration();
}

// The table slides away first and the level starts in its callback; the logo side fades in the
// meantime. The selection must already be in _run, since the callback reads it from there.
void MenuController::TransitToGame() {
    _run.transitionPending = true;
    auto start = Safe([this] {
        // Cleared just before the level starts; from then on the guards rely on isRunning().
        _run.transitionPending = false;
        UIInGame& inGame = *_uiController->inGame();
        inGame.ShowBonuses();
        inGame.ShowCancelButton();
        inGame.ShowForwardButton();
        _gameController->PlayLevel(_run.selectedLevelIdx, _run.selectedDifficulty);
        // After PlayLevel: the row reads the level it has just selected.
        if (inGame.bonuses()) inGame.bonuses()->Setup();
    });
    _uiController->levelTable()->Hide(start);
    HideLogoSide();
    // Where the menu shows the Puffkin elsewhere (a narrow screen), it swims to its play pose.
    GameObject& avatar = _puffkin->gameObject();
    // The tolerance spares a tween when the Puffkin is already at its play pose.
    if (std::fabs(avatar.transform().position().x - _puffkin->playPosition().x) > 1e-3f)
        engine().Tweens().MoveX(avatar, _puffkin->playPosition().x, 0.45).SetEase(Ease::InOutSine);
}

// Three steps, each started by the end of the one before: the table hides, the calibration opens,
// and closing it brings the menu back. The pending flag stays set through all of them, so no level
// can be chosen behind the calibration screen.
void MenuController::TransitToCalibration() {
    _run.transitionPending = true;
    HideLogoSide();
    auto open = Safe([this] {
        auto back = Safe([this] {
            _run.transitionPending = false;
            _uiController->levelTable()->Show();
            ShowLogoSide();
        });
        _uiController->calibration()->Show(back);
    });
    _uiController->levelTable()->Hide(open);
}

void MenuController::TransitFromGame() {
    _uiController->inGame()->HideBonuses();
    _uiController->inGame()->HideCancelButton();
    _uiController->levelTable()->Show();
    ShowLogoSide();
}

// The three outcomes only put up a banner. The controller's quit or restart event later decides
// between menu and replay.
void MenuController::OnWinGame() { _uiController->ShowSuccess(); }
void MenuController::OnFailGame() { _uiController->ShowFail(); }
void MenuController::OnCancelGame() { _uiController->ShowCancel(); }

// The table and the logo side are still hidden from the first try, so a replay needs no slide,
// just a clean set of in-game widgets.
void MenuController::OnReplayLevel() {
    _uiController->HideSuccessFailCancel();
    UIInGame& inGame = *_uiController->inGame();
    if (inGame.bonuses()) inGame.bonuses()->Setup();
    inGame.ShowForwardButton();
    inGame.ShowCancelButton();
}

void MenuController::OnExitLevel() {
    _uiController->HideSuccessFailCancel();
    TransitFromGame();
}

void MenuController::HideLogoSide() {
    UILogo* logo = _uiController->logo();
    // The fade starts from full alpha, so a logo that was already faded out for its size would
    // flash up if it were not left out.
    if (!_run.isLogoTooBig)
        engine()
            .Tweens()
            .Value(&logo->gameObject(), 1.0f, 0.0f, 1.0, [logo](float a) { logo->SetAlpha(a); })
            .SetEase(Ease::OutSine);
    _uiController->HideUpperButtonContainer();
    HideMenuButtons();
}

void MenuController::ShowLogoSide() {
    UILogo* logo = _uiController->logo();
    if (!_run.isLogoTooBig)
        engine()
            .Tweens()
            .Value(&logo->gameObject(), 0.0f, 1.0f, 0.5, [logo](float a) { logo->SetAlpha(a); })
            .SetEase(Ease::OutSine);
    // The wait equals the logo's fade of 0.5 seconds, and the menu buttons are given the same
    // delay, so the Puffkin and the buttons follow the logo.
    engine().DelayedCall(0.5, Safe([this] { ResetPuffkinForMenu(); }), &gameObject());
    _uiController->ShowUpperButtonContainer();
    ShowMenuButtons(0.5f);
}

void MenuController::ResetPuffkinForMenu() {
    Puffkin& p = *_puffkin;
    // Where the menu shows it: the play pose on a wide screen, under the logo on a narrow one.
    const float menuX = p.initialPosition().x + ScreenLayout::For(ScreenService::ScreenSizeWorld()).menuShift;
    // Used by both ways out below. An initial x of 0 and a shift of -5 give a target of -5, and
    // within a thousandth of it no tween is made.
    auto toMenu = [this, menuX] {
        GameObject& avatar = _puffkin->gameObject();
        if (std::fabs(avatar.transform().position().x - menuX) > 1e-3f)
            engine().Tweens().MoveX(avatar, menuX, 0.25).SetEase(Ease::InOutSine);
    };
    const Puffkin::State state = p.state();
    // A pierced Puffkin is restarted hard and exploded at once, with the sound. Any other state
    // gets the soft restart and, if needed, a silent explosion 0.25 seconds later.
    if (state == Puffkin::State::Pierced || state == Puffkin::State::Piercing) {
        p.HardRestart();
        p.Explode();
        PlayExplodeSound();
        toMenu();
        return;
    }
    p.SoftRestart();
    toMenu();
    // Read again because SoftRestart may have changed it; a Puffkin that is exploding or has
    // exploded must not be set off a second time.
    const Puffkin::State after = p.state();
    if (after != Puffkin::State::Exploding && after != Puffkin::State::Exploded)
        engine().DelayedCall(0.25, Safe([this] { _puffkin->Explode(); }), &gameObject());
}

// The buttons come one after another, 0.15 apart: a value of 0.5 gives 0.5, 0.65 and 0.8. The exit
// button takes part on Windows only, here and in HideMenuButtons.
void MenuController::ShowMenuButtons(float withAdditionalDelay) {
    UIController& ui = *_uiController;
    ui.calibrationButton()->Show(withAdditionalDelay);
    ui.tutorialButton()->Show(withAdditionalDelay + 0.15f);
    if (ui._isWindows) ui.exitButton()->Show(withAdditionalDelay + 0.3f);
}

// The values fall from the calibration button to the exit button, the reverse of the order in
// which they were shown.
void MenuController::HideMenuButtons() {
    UIController& ui = *_uiController;
    ui.calibrationButton()->Hide(0.2f);
    ui.tutorialButton()->Hide(0.1f);
    if (ui._isWindows) ui.exitButton()->Hide(0);
}

// Each subscription made in Start and Init has to be listed here, because its handler holds a bare
// this. A new one must be added to the list.
void MenuController::Detach() {
    for (Connection* c : {&_playClick, &_calibrationClick, &_tutorialClick, &_levelSelected, &_cancelGame,
                          &_restartGame, &_winGame, &_failGame, &_quitGame})
        c->Disconnect();
    _run.attached = false;
}

// Ties an action to _lifetime, which OnDestroy ends, so that a timer or tween outliving the
// controller does not call into it. Wrap any delayed callback that uses this. An empty action is
// accepted and does nothing.
std::function<void()> MenuController::Safe(std::function<void()> action) const {
    return _lifetime.Guard([action = std::move(action)] {
        if (action) action();
    });
}

// Events are cut first, so none can start a new chain, and then the callbacks still waiting are
// ended.
void MenuController::OnDestroy() {
    Detach();
    _lifetime.End();
}

}  // namespace puffkin
