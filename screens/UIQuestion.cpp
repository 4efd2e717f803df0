/*
 * Slides a question panel down from above the screen, waits for one press and runs the matching
 * action once the panel has left. Init has to come before Show and Hide, since their moves aim at
 * the resting height it stores. Show keeps both actions and opens the wait; a button press closes
 * it through Hide, which passes the chosen action on to the end of the leaving move.
 */
#include "screens/UIQuestion.h"

#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"

namespace puffkin {

// Start, Init and Show all come through here, so the connected() checks keep a press from being
// delivered twice.
void UIQuestion::AttachHandlers() {
    if (_okButton && !_run.okClick.connected()) _run.okClick = _okButton->onClick.Subscribe([this] { OnOKButton(); });
    if (_cancelButton && !_run.cancelClick.connected())
        _run.cancelClick = _cancelButton->onClick.Subscribe([this] { OnCancelButton(); });
}

void UIQuestion::OnDestroy() {
    _run.okClick.Disconnect();
    _run.cancelClick.Disconnect();
}

void UIQuestion::Init() {
    AttachHandlers();
    if (_run.isInitialized) return;
    _run.isInitialized = true;
    const Vec3 p = transform().position();
    _run.originalPoisition = p.xy();
    const Vec2 size = ScreenService::ScreenSizeWorld();
    const float yMax = ScreenService::ScreenRectWorld().yMax;
    // With a view 10 high whose top is at 5, the centre parks at 10, the same height Hide ends at.
    transform().SetPosition(Vec3{p.x, yMax + 0.5f * size.y, 0});
}

const std::string& UIQuestion::question() const { return _run.question; }

void UIQuestion::Show(const std::string& question, std::function<void()> okAction, std::function<void()> cancelAction) {
    AttachHandlers();
    _run.question = question;
    // Broken into lines that fit the panel, where the panel says how wide that is.
    if (_questionText) _questionText->SetCatalogueText(question, _wrapWidth);
    _run.okAction = std::move(okAction);
    _run.cancelAction = std::move(cancelAction);
    _run.waitingForAnswer = true;
    gameObject().SetActive(true);
    auto& tweens = engine().Tweens();
    // The panel drops 0.5 below its resting height, then settles back up, half a second in all.
    tweens.CreateSequence(&gameObject())
        .Append(tweens.MoveY(gameObject(), _run.originalPoisition.y - 0.5f, 0.25).SetEase(Ease::OutSine))
        .Append(tweens.MoveY(gameObject(), _run.originalPoisition.y, 0.25).SetEase(Ease::InOutSine));
}

void UIQuestion::Hide(std::function<void()> completeAction) {
    _run.waitingForAnswer = false;
    const Vec2 size = ScreenService::ScreenSizeWorld();
    const float yMax = ScreenService::ScreenRectWorld().yMax;
    auto& tweens = engine().Tweens();
    // A Show still dropping the panel in gives way to the leaving move.
    tweens.CancelAll(gameObject());
    tweens.CreateSequence(&gameObject())
        .Append(tweens.MoveY(gameObject(), _run.originalPoisition.y - 0.5f, 0.25).SetEase(Ease::OutSine))
        .Append(tweens.MoveY(gameObject(), yMax + 0.5f * size.y, 0.25).SetEase(Ease::InOutSine))
        .OnComplete([this, action = std::move(completeAction)] {
            // Switched off before the action runs: an action that calls Show for a next question
            // would otherwise have its panel switched off again.
            gameObject().SetActive(false);
            if (action) action();
        });
}

// Only the first answer to a question counts: a second press while the panel leaves would
// otherwise run the next step of the flow twice.
void UIQuestion::OnOKButton() {
    if (!_run.waitingForAnswer) return;
    Hide(_run.okAction);
}

void UIQuestion::OnCancelButton() {
    if (!_run.waitingForAnswer) return;
    Hide(_run.cancelAction);
}

void UIQuestion::RemapReferences(const CloneMap& map) {
    map.Remap(_okButton);
    map.Remap(_cancelButton);
    map.Remap(_questionText);
}

}  // namespace puffkin
