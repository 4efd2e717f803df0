#pragma once
// The Puffkin's pupil: every 0.75 to 2 seconds glances left, ahead or right. While the level
// scrolls it looks only ahead or to the right, where the obstacles come from; at rest it wanders.
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;

class PuffkinEyePupil : public ComponentOf<PuffkinEyePupil> {
public:
    enum class Side : std::int32_t { Left = 0, Right = 1, Center = 2 };

    static constexpr float kMinWait = 0.75f;
    static constexpr float kMaxWait = 2.0f;
    static constexpr double kMoveSeconds = 0.1;

    float _leftPosition = -0.04f;  // local x when looking left
    float _rightPosition = 0.04f;  // local x when looking right

    // Draws a new waiting time before the next glance.
    void RandomizeNextMovement();
    // The side chosen for a draw r in 0..9 from the current side.
    static Side NextSide(Side current, bool scrolling, int r);
    float PositionOf(Side side) const;

    Side side() const { return _run.side; }
    float timeToNextMove() const { return _run.timeToNextMove; }
    float centerPosition() const { return _run.centerPosition; }
    GameController* gameController() const { return _gameController; }

    void Inject(Container& c) override;
    void Start() override;
    void Update() override;

private:
    GameController* _gameController = nullptr;  // service
    struct Run {
        float centerPosition = 0;
        float timeToNextMove = 0;
        Side side = Side::Center;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
