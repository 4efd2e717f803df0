#pragma once
// The Puffkin's fin: flaps by turning about the vertical axis, darkening while it turns away; the
// flap speeds up with the game speed and never stops.
#include "platform/Component.h"

namespace puffkin {

class GameController;
class Sprite;

class PuffkinFin : public ComponentOf<PuffkinFin> {
public:
    PuffkinFin() = default;
    PuffkinFin(const PuffkinFin& o)
        : ComponentOf<PuffkinFin>(o), _spriteRenderer(o._spriteRenderer), _gameController(o._gameController) {}

    static constexpr float kMaxAngle = 60.0f;  // degrees about the vertical axis

    Sprite* _spriteRenderer = nullptr;

    float cumulativeTime() const { return _cumulativeTime; }
    GameController* gameController() const { return _gameController; }
    void SetGameController(GameController* gc) { _gameController = gc; }

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    float _cumulativeTime = 0;  // the flap phase
};

}  // namespace puffkin
