#pragma once
// A menu button (button, face image, caption) that fades in and out after a delay. It is
// clickable from the moment Show is called until the moment Hide is called, whatever its opacity.
#include "platform/engine/Component.h"

namespace puffkin {

class Button;
class Image;
class TextLabel;

class UIButtonTransparencyController : public ComponentOf<UIButtonTransparencyController> {
public:
    // Scene references.
    Button* _button = nullptr;
    Image* _image = nullptr;
    TextLabel* _text = nullptr;

    Button* button() const { return _button; }
    // The face's opacity; writing sets the face and the caption.
    float alpha() const;
    void SetAlpha(float value);

    // Fades to 1 over 1 s after withDelay seconds; nothing when already shown.
    void Show(float withDelay);
    // Fades to 0 over 0.5 s after withDelay seconds; nothing when already hidden.
    void Hide(float withDelay);
    // The button takes clicks (shown or fading in).
    bool isShown() const;

    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
