#pragma once
// Scrolls a background tile left at a fraction of the game speed and tiles the layer endlessly:
// when the tile's right end enters the screen it makes one copy of itself directly to its right,
// and it destroys itself once it has left the screen on the left.
#include "platform/Component.h"

namespace puffkin {

class GameController;
class Sprite;

class PlaneMover : public ComponentOf<PlaneMover> {
public:
    PlaneMover() = default;
    // A copy is a new tile: it has not made its successor yet.
    PlaneMover(const PlaneMover& o)
        : ComponentOf<PlaneMover>(o), _spriteRenderer(o._spriteRenderer), _speedCoeficient(o._speedCoeficient),
          _gameController(o._gameController) {}

    Sprite* _spriteRenderer = nullptr;
    float _speedCoeficient = 1.0f;

    GameController* gameController() const { return _gameController; }
    void SetGameController(GameController* gc) { _gameController = gc; }
    bool ancestorCreated() const { return _ancestorCreated; }

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    bool _ancestorCreated = false;
};

}  // namespace puffkin
