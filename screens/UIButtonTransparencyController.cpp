/*
 * Fades a button's image and caption together by tweening one opacity value, while the button's
 * interactable flag flips at once and doubles as the shown state. Show and Hide test that flag
 * first, so repeated calls neither restart a fade nor renew its delay.
 */
#include "screens/UIButtonTransparencyController.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"

namespace puffkin {

float UIButtonTransparencyController::alpha() const { return _image ? _image->alpha() : 0.0f; }

void UIButtonTransparencyController::SetAlpha(float value) {
    if (_image) _image->SetAlpha(value);
    if (_text) _text->SetAlpha(value);
}

bool UIButtonTransparencyController::isShown() const { return _button && _button->interactable; }

void UIButtonTransparencyController::Show(float withDelay) {
    if (!_button || _button->interactable) return;
    const float from = alpha();
    _button->interactable = true;
    auto& tweens = engine().Tweens();
    // An opposite fade still running or waiting out its delay would write the opacity too, so it
    // goes first.
    tweens.CancelAll(gameObject());
    tweens.Value(&gameObject(), from, 1.0f, 1.0, [this](float a) { SetAlpha(a); })
        .SetEase(Ease::InOutSine)
        .SetDelay(withDelay);
}

void UIButtonTransparencyController::Hide(float withDelay) {
    if (!_button || !_button->interactable) return;
    // Starting from the present opacity avoids a jump: hidden at 0.6 while fading in, it goes from
    // 0.6 to 0.
    const float from = alpha();
    _button->interactable = false;
    auto& tweens = engine().Tweens();
    tweens.CancelAll(gameObject());
    tweens.Value(&gameObject(), from, 0.0f, 0.5, [this](float a) { SetAlpha(a); })
        .SetEase(Ease::InOutSine)
        .SetDelay(withDelay);
}

void UIButtonTransparencyController::RemapReferences(const CloneMap& map) {
    map.Remap(_button);
    map.Remap(_image);
    map.Remap(_text);
}

}  // namespace puffkin
