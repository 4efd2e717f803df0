#pragma once
// The Puffkin's fin: flaps by turning about the vertical axis, darkening while it turns away; the
// flap speeds up with the game speed and never stops.
#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class Sprite;

class PuffkinFin : public ComponentOf<PuffkinFin> {
public:
    static constexpr float kMaxAngle = 60.0f;  // degrees about the vertical axis

    Sprite* _spriteRenderer = nullptr;

    float cumulativeTime() const { return _run.cumulativeTime; }
    GameController* gameController() const { return _gameController; }

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;  // service
    struct Run {
        float cumulativeTime = 0;  // the flap phase
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
