#pragma once
// Base of the items that scroll across the playfield on a lane (bonuses and hint markers): placed
// just beyond the right screen edge, moved left at the controller's speed, and destroyed with one
// onMovableSpriteDestroyed once they have left the screen on the left.
#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class Sprite;

class MovableSprite : public ComponentOf<MovableSprite> {
public:
    Sprite* _spriteRenderer = nullptr;  // the item's picture; every item template has one

    FreshOnCopy<Event<MovableSprite&>> onMovableSpriteDestroyed;  // a copy has no listeners

    // Places the item on lane `level` at the right screen edge and starts it.
    virtual void Init(int level);
    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

    float speed() const;
    int levelsCount() const;
    bool inited() const { return _scroll.inited; }

protected:
    float PictureWidth() const;
    // Raises the event (once) and destroys the object; false when it was already going.
    bool Leave();

    GameController* _gameController = nullptr;  // service

    struct Scroll {
        float screenWidth = 0;
        float screenHeight = 0;
        bool inited = false;
        bool left = false;
    };
    FreshOnCopy<Scroll> _scroll;
};

}  // namespace puffkin
