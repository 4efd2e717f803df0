#include "screens/UIInGame.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "screens/UIBonuses.h"

namespace puffkin {

namespace {
void SetButtonActive(Button* b, bool active) {
    if (b) b->gameObject().SetActive(active);
}
}  // namespace

void UIInGame::Inject(Container& c) {
    if (!_gameController) c.Fill(_gameController);
}

void UIInGame::ApplyVisibilityDefaults() {
    if (_defaultsApplied) return;
    _defaultsApplied = true;
    SetButtonActive(_quitButton, false);
    SetButtonActive(_replayButton, false);
    SetButtonActive(_forwardButton, false);
    SetButtonActive(_cancelButton, false);
    if (_bonuses) _bonuses->gameObject().SetActive(false);
}

void UIInGame::Init() {
    ApplyVisibilityDefaults();
    if (_isInited) return;
    _isInited = true;
    if (_bonuses) _bonuses->Init();
    if (_quitButton) _quitHandle = _quitButton->onClick.Add([this] { OnQuitGame(); });
    if (_replayButton) _replayHandle = _replayButton->onClick.Add([this] { OnReplayGame(); });
    if (_cancelButton) _cancelHandle = _cancelButton->onClick.Add([this] { OnCancelGame(); });
    if (_forwardButton) _forwardHandle = _forwardButton->onClick.Add([this] { OnSkipSoundHints(); });
}

void UIInGame::OnDestroy() {
    if (_quitButton && _quitHandle) _quitButton->onClick.Remove(_quitHandle);
    if (_replayButton && _replayHandle) _replayButton->onClick.Remove(_replayHandle);
    if (_cancelButton && _cancelHandle) _cancelButton->onClick.Remove(_cancelHandle);
    if (_forwardButton && _forwardHandle) _forwardButton->onClick.Remove(_forwardHandle);
    _quitHandle = _replayHandle = _cancelHandle = _forwardHandle = 0;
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

void UIInGame::ShowBonuses() {
    if (!_bonuses) return;
    GameObject& row = _bonuses->gameObject();
    row.SetActive(true);
    engine().Tweens().MoveY(row, _bonuses->originalPosition().y, 0.5);
}

void UIInGame::HideBonuses() {
    if (!_bonuses) return;
    GameObject& row = _bonuses->gameObject();
    const float H = ScreenService::ScreenSizeWorld().y;
    engine().Tweens().MoveY(row, _bonuses->originalPosition().y + H / 10, 0.5).OnComplete([&row] {
        row.SetActive(false);
    });
}

void UIInGame::OnCancelGame() {
    if (_gameController) _gameController->CancelGame();
}
void UIInGame::OnQuitGame() {
    if (_gameController) _gameController->QuitGame();
}
void UIInGame::OnReplayGame() {
    if (_gameController) _gameController->RestartGame();
}
void UIInGame::OnSkipSoundHints() {
    if (_gameController) _gameController->SkipSoundHints();
}

void UIInGame::RemapReferences(const CloneMap& map) {
    map.Remap(_quitButton);
    map.Remap(_replayButton);
    map.Remap(_forwardButton);
    map.Remap(_cancelButton);
    map.Remap(_bonuses);
}

}  // namespace puffkin
