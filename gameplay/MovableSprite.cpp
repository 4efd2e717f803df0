#include "gameplay/MovableSprite.h"

#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Renderer.h"

namespace puffkin {

void MovableSprite::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

float MovableSprite::speed() const { return _gameController ? _gameController->speed() : 0.0f; }

int MovableSprite::levelsCount() const { return _gameController ? _gameController->levelContainersCount() : 0; }

float MovableSprite::PictureWidth() const { return _spriteRenderer ? _spriteRenderer->bounds().width() : 0.0f; }

void MovableSprite::Init(int level, GameController& gameController) {
    _gameController = &gameController;
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    _screenWidth = screen.x;
    _screenHeight = screen.y;
    const float y = Obstacle::LaneCenter(gameController, level, levelsCount());
    const float x = (_screenWidth + PictureWidth()) * 0.5f;
    transform().SetPosition(Vec3{x, y, 0});
    _inited = true;
}

void MovableSprite::Update() {
    if (!_inited || _left) return;
    Vec3 p = transform().position();
    p.x -= engine().DeltaTime() * speed();
    transform().SetPosition(p);
    if (p.x <= -(_screenWidth + PictureWidth()) * 0.5f) Leave();
}

bool MovableSprite::Leave() {
    if (_left || gameObject().isDestroyed()) return false;
    _left = true;
    onMovableSpriteDestroyed(*this);
    engine().Destroy(gameObject());
    return true;
}

}  // namespace puffkin
