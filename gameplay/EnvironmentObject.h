#pragma once
// One decoration of the decoration line: sizes itself to a random fraction of the screen height
// (unless told to keep its size), stands on the line it was spawned on, scrolls left at its share of
// the game speed and destroys itself once it has left the screen on the left.
#include "platform/engine/Component.h"
#include "platform/system/Math.h"

namespace puffkin {

class GameController;
class Sprite;

class EnvironmentObject : public ComponentOf<EnvironmentObject> {
public:
    Sprite* _spriteRenderer = nullptr;
    float _relativeHeight = 0.5f;        // mean height, fraction of the screen height
    float _relativeHeightRange = 0.05f;  // half-width of the random spread of that fraction
    bool _doNotScale = false;

    // World bounds of the picture (an empty rectangle at the object's position without one).
    Rect bounds() const;
    float speedCoeficient() const { return _speedCoeficient; }
    void SetSpeedCoeficient(float c) { _speedCoeficient = c; }
    GameController* gameController() const { return _gameController; }

    void Inject(Container& c) override;
    void Start() override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;  // service
    float _speedCoeficient = 1.0f;              // set by the decoration line on its copy
};

}  // namespace puffkin
