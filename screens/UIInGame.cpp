/*
 * Shows and hides the buttons and the bonus row over a running level and passes the button clicks
 * on to the game controller. Start or Init applies the hidden defaults, whichever comes first;
 * Init also subscribes the clicks, whose connections stay in _run until OnDestroy drops them.
 * Replay and quit form one group, cancel and forward another: showing the first hides the second,
 * but hiding the first brings nothing back.
 */
#include "screens/UIInGame.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "screens/UIBonuses.h"

namespace puffkin {

namespace {
void SetButtonActive(Button* b, bool active) {
    if (b) b->gameObject().SetActive(active);
}
}  // namespace

void UIInGame::Inject(Container& c) { c.Require(_gameController, *this); }

// The flag keeps a Start that comes after Init from hiding again what has been shown in between.
void UIInGame::ApplyVisibilityDefaults() {
    if (_run.defaultsApplied) return;
    _run.defaultsApplied = true;
    SetButtonActive(_quitButton, false);
    SetButtonActive(_replayButton, false);
    SetButtonActive(_forwardButton, false);
    SetButtonActive(_cancelButton, false);
    if (_bonuses) _bonuses->gameObject().SetActive(false);
}

void UIInGame::Init() {
    ApplyVisibilityDefaults();
    if (_run.isInited) return;
    _run.isInited = true;
    if (_bonuses) _bonuses->Init();
    if (_quitButton) _run.quitClick = _quitButton->onClick.Subscribe([this] { OnQuitGame(); });
    if (_replayButton) _run.replayClick = _replayButton->onClick.Subscribe([this] { OnReplayGame(); });
    if (_cancelButton) _run.cancelClick = _cancelButton->onClick.Subscribe([this] { OnCancelGame(); });
    if (_forwardButton) _run.forwardClick = _forwardButton->onClick.Subscribe([this] { OnSkipSoundHints(); });
}

void UIInGame::OnDestroy() {
    _run.quitClick.Disconnect();
    _run.replayClick.Disconnect();
    _run.cancelClick.Disconnect();
    _run.forwardClick.Disconnect();
}

void UIInGame::ShowMenu() {
    SetButtonActive(_replayButton, true);
    SetButtonActive(_quitButton, true);
    HideForwardButton();
    HideCancelButton();
}

void UIInGame::HideMenu() {
    SetButtonActive(_replayButton, false);
    SetButtonActive(_quitButton, false);
}

void UIInGame::ShowCancelButton() { SetButtonActive(_cancelButton, true); }
void UIInGame::HideCancelButton() { SetButtonActive(_cancelButton, false); }
void UIInGame::ShowForwardButton() { SetButtonActive(_forwardButton, true); }
void UIInGame::HideForwardButton() { SetButtonActive(_forwardButton, false); }

// The row has to be active before it slides; the tween starts from wherever it stands now.
void UIInGame::ShowBonuses() {
    if (!_bonuses) return;
    GameObject& row = _bonuses->gameObject();
    row.SetActive(true);
    engine().Tweens().MoveY(row, _bonuses->originalPosition().y, 0.5);
}

// The target is counted from the row's original place, not its current one, so repeated calls do
// not push it ever higher: with a screen 10 units high it goes 1 unit above that place. The row
// stays active until the slide ends, or the movement would not be seen.
void UIInGame::HideBonuses() {
    if (!_bonuses) return;
    GameObject& row = _bonuses->gameObject();
    const float H = ScreenService::ScreenSizeWorld().y;
    engine().Tweens().MoveY(row, _bonuses->originalPosition().y + H / 10, 0.5).OnComplete([&row] {
        row.SetActive(false);
    });
}

void UIInGame::OnCancelGame() { _gameController->CancelGame(); }
void UIInGame::OnQuitGame() { _gameController->QuitGame(); }
void UIInGame::OnReplayGame() { _gameController->RestartGame(); }
void UIInGame::OnSkipSoundHints() { _gameController->SkipSoundHints(); }

// Only the scene references are remapped; the controller comes from the container in Inject.
void UIInGame::RemapReferences(const CloneMap& map) {
    map.Remap(_quitButton);
    map.Remap(_replayButton);
    map.Remap(_forwardButton);
    map.Remap(_cancelButton);
    map.Remap(_bonuses);
}

}  // namespace puffkin
