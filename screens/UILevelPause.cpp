/*
 * Pauses a running level when the focus is lost or the back gesture comes, and resumes it on a tap
 * or on the question's second answer. Its three subscriptions live in _run from enabling to
 * disabling. A lost focus puts up the panel, while the back gesture takes it down in favour of
 * UIQuestion, whose two callbacks clear askingToLeave and then quit or resume. Update closes a
 * panel that no longer matches the controller's state.
 */
#include "screens/UILevelPause.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UIQuestion.h"

namespace puffkin {

bool UILevelPause::isShown() const { return _panel && _panel->activeSelf(); }

void UILevelPause::Inject(Container& c) {
    c.Require(_gameController, *this);
    c.Require(_uiController, *this);
}

void UILevelPause::OnEnable() {
    if (!_run.focusLost.connected()) _run.focusLost = engine().onFocusLost.Subscribe([this] { OnFocusLost(); });
    if (!_run.back.connected()) _run.back = engine().onBack.Subscribe([this] { OnBack(); });
    if (_goOnButton && !_run.goOn.connected()) _run.goOn = _goOnButton->onClick.Subscribe([this] { GoOn(); });
}

void UILevelPause::OnDisable() {
    _run.focusLost.Disconnect();
    _run.back.Disconnect();
    _run.goOn.Disconnect();
}

void UILevelPause::RemapReferences(const CloneMap& map) {
    map.Remap(_panel);
    map.Remap(_goOnButton);
    map.Remap(_inGame);
}

void UILevelPause::OnFocusLost() {
    // Only a level moves on by itself; the menus wait anyway.
    if (!_gameController->isRunning() || _run.askingToLeave) return;
    _gameController->Pause();
    // The panel follows the state the controller reports after Pause(), so a pause that did not
    // take leaves the level uncovered.
    if (_gameController->isPaused() && _panel) _panel->SetActive(true);
}

void UILevelPause::OnBack() {
    UIQuestion* question = _uiController->question();
    // A question that is already waiting may belong to someone else; a further back gesture is
    // dropped rather than asked over it.
    if (!_gameController->isRunning() || _run.askingToLeave || !question || question->isWaitingForAnswer()) return;
    _gameController->Pause();
    if (_panel) _panel->SetActive(false);
    // Raised before Show: an answer given inside that call would otherwise clear the flag first
    // and leave it stuck at true. While it is up, a lost focus does not put the panel over the
    // question.
    _run.askingToLeave = true;
    question->Show(ScreenTexts::kLeaveLevel, _lifetime.Guard([this] {
        _run.askingToLeave = false;
        if (_inGame) _inGame->HideForwardButton();
        _gameController->QuitGame();
    }),
                   _lifetime.Guard([this] {
                       _run.askingToLeave = false;
                       _gameController->Resume();
                   }));
}

void UILevelPause::GoOn() {
    if (_panel) _panel->SetActive(false);
    _gameController->Resume();
}

void UILevelPause::Update() {
    // The scene builder sets the button after the component has come alive.
    if (_goOnButton && !_run.goOn.connected()) _run.goOn = _goOnButton->onClick.Subscribe([this] { GoOn(); });
    // A level that ended or was left meanwhile takes its panel with it.
    if (isShown() && !(_gameController->isRunning() && _gameController->isPaused())) _panel->SetActive(false);
}

UILevelPause& BuildLevelPause(Engine& engine, GameObject* parent) {
    GameObject& root = engine.CreateObject("LevelPause", parent);
    auto& pause = root.AddComponent<UILevelPause>();
    GameObject& panel = engine.CreateObject("PausePanel", &root);
    // Under the question panel, over the level and its buttons.
    Image& dim = AddShade(panel, 0.6f, ScreenLayer::kDialog - 10);
    auto& button = panel.AddComponent<Button>();
    button.hitSize = dim.size;
    // Both labels are ordered one step above the shade and still below kDialog.
    TextLabel& title =
        BuildLabel(engine, &panel, "Paused", ScreenTexts::kPaused, {0, 0.6f}, 0.7f, ScreenLayer::kDialog - 9);
    title.color = {1.0f, 0.95f, 0.6f, 1};
    BuildLabel(engine, &panel, "GoOn", ScreenTexts::kTapToGoOn, {0, -0.5f}, 0.45f, ScreenLayer::kDialog - 9);
    panel.SetActive(false);
    pause._panel = &panel;
    pause._goOnButton = &button;
    return pause;
}

}  // namespace puffkin
