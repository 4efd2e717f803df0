#pragma once
// Scrolls a background tile left at a fraction of the game speed and tiles the layer endlessly:
// when the tile's right end enters the screen it makes one copy of itself directly to its right,
// and it destroys itself once it has left the screen on the left.
#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class Sprite;

class PlaneMover : public ComponentOf<PlaneMover> {
public:
    Sprite* _spriteRenderer = nullptr;
    float _speedCoeficient = 1.0f;

    GameController* gameController() const { return _gameController; }
    bool ancestorCreated() const { return _run.ancestorCreated; }

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;  // service
    // A copy is a new tile: it has not made its successor yet.
    struct Run {
        bool ancestorCreated = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
