/*
 * Moves one caption leftwards at the controller's speed until it is off the screen; Update does
 * nothing until Init has set the text, the start position and the width that the exit test uses.
 */
#include "gameplay/TextHint.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

void TextHint::Inject(Container& c) { c.Require(_gameController, *this); }

void TextHint::RemapReferences(const CloneMap& map) { map.Remap(_text); }

float TextHint::speed() const { return _gameController->speed(); }

void TextHint::Init(const std::string& text) {
    _text->SetText(text);
    _run.screenWidth = ScreenService::ScreenSizeWorld().x;
    transform().SetPosition(Vec3{_run.screenWidth * 0.5f, 0, 0});
    _run.inited = true;
}

void TextHint::Update() {
    if (!_run.inited || gameObject().isDestroyed()) return;
    Vec3 p = transform().position();
    p.x -= engine().DeltaTime() * speed();
    transform().SetPosition(p);
    // The limit lies a tenth of a screen beyond the left edge: a width of 16 gives -9.6.
    if (p.x <= -(_run.screenWidth + _run.screenWidth / 5) * 0.5f) engine().Destroy(gameObject());
}

}  // namespace puffkin
