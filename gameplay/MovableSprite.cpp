/*
 * Drives one scrolling item from Init to its removal. Init needs the injected controller, stores
 * the screen size and arms Update, which moves the item and, past the left limit, hands over to
 * Leave.
 */
#include "gameplay/MovableSprite.h"

#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin {

void MovableSprite::Inject(Container& c) { c.Require(_gameController, *this); }

void MovableSprite::RemapReferences(const CloneMap& map) { map.Remap(_spriteRenderer); }

float MovableSprite::speed() const { return _gameController->speed(); }

int MovableSprite::levelsCount() const { return _gameController->levelContainersCount(); }

float MovableSprite::PictureWidth() const { return _spriteRenderer->bounds().width(); }

void MovableSprite::Init(int level) {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    _scroll.screenWidth = screen.x;
    _scroll.screenHeight = screen.y;
    const float y = Obstacle::LaneCenter(*_gameController, level, levelsCount());
    // Half the screen plus half the picture: with a screen 18 wide and a picture 2 wide, x is 10,
    // so the left edge starts at 9, just out of view.
    const float x = (_scroll.screenWidth + PictureWidth()) * 0.5f;
    transform().SetPosition(Vec3{x, y, 0});
    _scroll.inited = true;
}

void MovableSprite::Update() {
    if (!_scroll.inited || _scroll.left) return;
    Vec3 p = transform().position();
    p.x -= engine().DeltaTime() * speed();
    transform().SetPosition(p);
    if (p.x <= -(_scroll.screenWidth + PictureWidth()) * 0.5f) Leave();
}

bool MovableSprite::Leave() {
    if (_scroll.left || gameObject().isDestroyed()) return false;
    // Set before the event, so a listener that ends up in Leave again gets false instead of a
    // second event.
    _scroll.left = true;
    onMovableSpriteDestroyed(*this);
    engine().Destroy(gameObject());
    return true;
}

}  // namespace puffkin
