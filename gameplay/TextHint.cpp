#include "gameplay/TextHint.h"

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Renderer.h"

namespace puffkin {

void TextHint::RemapReferences(const CloneMap& map) { map.Remap(_text); }

float TextHint::speed() const { return _gameController ? _gameController->speed() : 0.0f; }

void TextHint::Init(const std::string& text, GameController& gameController) {
    if (_text) _text->SetText(text);
    _gameController = &gameController;
    _screenWidth = ScreenService::ScreenSizeWorld().x;
    transform().SetPosition(Vec3{_screenWidth * 0.5f, 0, 0});
    _inited = true;
}

void TextHint::Update() {
    if (!_inited || gameObject().isDestroyed()) return;
    Vec3 p = transform().position();
    p.x -= engine().DeltaTime() * speed();
    transform().SetPosition(p);
    if (p.x <= -(_screenWidth + _screenWidth / 5) * 0.5f) engine().Destroy(gameObject());
}

}  // namespace puffkin
