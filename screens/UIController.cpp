#include "screens/UIController.h"

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/Renderer.h"
#include "platform/Widgets.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIInGame.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {

namespace {
void SetObjectActive(Component* c, bool active) {
    if (c) c->gameObject().SetActive(active);
}
}  // namespace

UIController::UIController() = default;
UIController::~UIController() = default;

UIController::UIController(const UIController& o)
    : ComponentOf<UIController>(o), _levelTable(o._levelTable), _calibration(o._calibration),
      _question(o._question), _buttonContainer(o._buttonContainer), _inGame(o._inGame),
      _playButton(o._playButton), _playButtonImage(o._playButtonImage), _calibrationButton(o._calibrationButton),
      _tutorialButton(o._tutorialButton), _exitButton(o._exitButton),
      _upperButtonContainer(o._upperButtonContainer), _successText(o._successText), _failText(o._failText),
      _cancelText(o._cancelText), _logo(o._logo), _gameBy(o._gameBy), _isWindows(o._isWindows),
      _puffkin(o._puffkin), _gameController(o._gameController), _analytics(o._analytics) {}

void UIController::SetServices(Puffkin* puffkin, GameController* gameController) {
    _puffkin = puffkin;
    _gameController = gameController;
}

void UIController::Inject(Container& c) {
    if (!_puffkin) c.Fill(_puffkin);
    if (!_gameController) c.Fill(_gameController);
    if (!_analytics) c.Fill(_analytics);
}

Analytics& UIController::analytics() {
    if (_analytics) return *_analytics;
    if (!_ownAnalytics) _ownAnalytics = std::make_unique<Analytics>();
    return *_ownAnalytics;
}

void UIController::ApplyVisibilityDefaults() {
    if (_defaultsApplied) return;
    _defaultsApplied = true;
    SetObjectActive(_levelTable, true);
    SetObjectActive(_logo, true);
    SetObjectActive(_calibration, false);
    if (_buttonContainer) _buttonContainer->SetActive(true);

    for (UIButtonTransparencyController* b : {_calibrationButton, _tutorialButton, _exitButton}) {
        if (!b) continue;
        if (b->button()) b->button()->interactable = false;
        b->SetAlpha(0);
    }
    SetObjectActive(_exitButton, _isWindows);

    SetObjectActive(_successText, false);
    SetObjectActive(_failText, false);
    SetObjectActive(_cancelText, false);
    SetObjectActive(_upperButtonContainer, !_isWindows);

    if (_exitButton && _exitButton->button() && !_exitHandle)
        _exitHandle = _exitButton->button()->onClick.Add([this] { ExitGame(); });
}

void UIController::OnDestroy() {
    if (_exitHandle && _exitButton && _exitButton->button()) _exitButton->button()->onClick.Remove(_exitHandle);
    _exitHandle = 0;
}

void UIController::Init() {
    ApplyVisibilityDefaults();
    if (_isInited) return;
    _isInited = true;
    if (_logo) _logo->Init();
    if (_levelTable) _levelTable->Init();
    if (_calibration) _calibration->Init();
    if (_question) _question->Init();
    if (_inGame) _inGame->Init();
    if (_upperButtonContainer) _upperButtonContainer->Init();

    if (_playButton) {
        const float H = ScreenService::ScreenSizeWorld().y;
        const float shift = _puffkin ? _puffkin->initialRelativeShift() : 0.0f;
        Transform& t = _playButton->transform();
        t.SetPosition(Vec3{t.position().x, H * shift, 0});
    }

    SetObjectActive(_upperButtonContainer, false);
    if (_gameBy) {
        _gameBy->gameObject().SetActive(false);
        _gameBy->SetAlpha(0);
    }
}

void UIController::ShowSuccess() {
    if (_gameController) analytics().LevelComplete(_gameController->currentLevelName());
    if (_successText) _successText->Show();
    if (_inGame) _inGame->ShowMenu();
}

void UIController::ShowFail() {
    if (_gameController) analytics().LevelFail(_gameController->currentLevelName());
    SetObjectActive(_failText, true);
    if (_inGame) _inGame->ShowMenu();
}

void UIController::ShowCancel() {
    SetObjectActive(_cancelText, true);
    if (_inGame) _inGame->ShowMenu();
}

void UIController::HideSuccessFailCancel() {
    SetObjectActive(_failText, false);
    SetObjectActive(_successText, false);
    SetObjectActive(_cancelText, false);
    if (_inGame) _inGame->HideMenu();
}

float UIController::playButtonAlpha() const { return _playButtonImage ? _playButtonImage->alpha() : 0.0f; }

void UIController::ShowPlayButton(bool animated) {
    if (!_playButton) return;
    auto& tweens = engine().Tweens();
    if (_playFadeTween) tweens.Cancel(_playFadeTween);
    _playFadeTween = 0;
    _playButton->gameObject().SetActive(true);
    Image* image = _playButtonImage;
    if (image) image->SetAlpha(animated ? 0.0f : 1.0f);
    if (animated && image)
        _playFadeTween = tweens.Value(&gameObject(), 0.0f, 1.0f, 1.0, [image](float a) { image->SetAlpha(a); })
                             .SetEase(Ease::InOutSine)
                             .id();
}

void UIController::HidePlayButton(bool animated) {
    if (!_playButton) return;
    auto& tweens = engine().Tweens();
    // A fade still running would otherwise keep writing the opacity after the button has gone.
    if (_playFadeTween) tweens.Cancel(_playFadeTween);
    _playFadeTween = 0;
    GameObject& button = _playButton->gameObject();
    if (animated || !_playButtonImage) {
        button.SetActive(false);
        return;
    }
    Image* image = _playButtonImage;
    _playFadeTween = tweens.Value(&gameObject(), image->alpha(), 0.0f, 0.25, [image](float a) { image->SetAlpha(a); })
                         .SetEase(Ease::InOutSine)
                         .OnComplete([&button] { button.SetActive(false); })
                         .id();
}

void UIController::ShowUpperButtonContainer() {
    if (!_upperButtonContainer) return;
    GameObject& menu = _upperButtonContainer->gameObject();
    menu.SetActive(!_isWindows);
    engine().Tweens().MoveX(menu, _upperButtonContainer->originalPosition().x, 0.5);
}

void UIController::HideUpperButtonContainer() {
    if (!_upperButtonContainer) return;
    GameObject& menu = _upperButtonContainer->gameObject();
    const float W = ScreenService::ScreenSizeWorld().x;
    engine().Tweens().MoveX(menu, _upperButtonContainer->originalPosition().x - W / 10, 0.5).OnComplete([&menu] {
        menu.SetActive(false);
    });
}

void UIController::ExitGame() { engine().System().Quit(); }

void UIController::RemapReferences(const CloneMap& map) {
    map.Remap(_levelTable);
    map.Remap(_calibration);
    map.Remap(_question);
    map.Remap(_buttonContainer);
    map.Remap(_inGame);
    map.Remap(_playButton);
    map.Remap(_playButtonImage);
    map.Remap(_calibrationButton);
    map.Remap(_tutorialButton);
    map.Remap(_exitButton);
    map.Remap(_upperButtonContainer);
    map.Remap(_successText);
    map.Remap(_failText);
    map.Remap(_cancelText);
    map.Remap(_logo);
    map.Remap(_gameBy);
}

}  // namespace puffkin
