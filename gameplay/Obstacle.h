#pragma once
// An obstacle: an upper and a lower block with a gap between them on one lane. It scrolls left at
// the controller's speed, glides to a new lane when it is movable, and destroys itself (with one
// onObstacleDestroyed) once it has fully left the screen.
#include "gameplay/ObstacleHalf.h"
#include "levels/LevelSO.h"
#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class GameController;
class Puffkin;

class Obstacle : public ComponentOf<Obstacle> {
public:
    // The halves, always set by the template and remapped to the copy's own.
    ObstacleHalf* _upperObstacle = nullptr;
    ObstacleHalf* _lowerObstacle = nullptr;

    FreshOnCopy<Event<Obstacle&>> onObstacleDestroyed;  // a copy has no listeners

    // Places a freshly copied obstacle on lane `level` at the right screen edge.
    void Init(int level, const LevelSO::Mark& mark);
    // New target lane of the gap; only a movable obstacle glides there.
    void ChangeLevel(int level, int levelsCount);

    int level() const { return _run.level; }
    bool isMovable() const { return _run.isMovable; }
    bool inited() const { return _run.inited; }
    float desiredPosition() const { return _run.desiredPosition; }
    // The upper half's size: block plus spike margin.
    Vec2 size() const;

    // Centre of lane i of n between the controller's play bounds.
    static float LaneCenter(const GameController& controller, int lane, int lanes);

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    // Services.
    GameController* _gameController = nullptr;
    Puffkin* _puffkin = nullptr;

    struct Run {
        bool inited = false;
        float screenLeft = 0;
        int level = 0;
        bool isMovable = false;
        float desiredPosition = 0;
        bool reported = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
