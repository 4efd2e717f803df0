/*
 * Moves a pair of halves as one body whose x is its left edge and whose y is the centre of the
 * gap. Init sizes the halves first and then places the obstacle, while ChangeLevel merely stores a
 * target height. Update does the scrolling, the glide towards that target and the removal.
 */
#include "gameplay/Obstacle.h"

#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelTiming.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

void Obstacle::Inject(Container& c) {
    c.Require(_gameController, *this);
    // A movable obstacle glides as fast as the avatar swims.
    c.Require(_puffkin, *this);
}

void Obstacle::RemapReferences(const CloneMap& map) {
    map.Remap(_upperObstacle);
    map.Remap(_lowerObstacle);
}

float Obstacle::LaneCenter(const GameController& controller, int lane, int lanes) {
    const Vec2 bounds = controller.verticalPlayBounds();
    const float top = bounds.x, bottom = bounds.y;
    return puffkin::LaneCentre(top, bottom, lanes, lane);
}

Vec2 Obstacle::size() const { return _upperObstacle->size(); }

void Obstacle::Init(int level, const LevelSO::Mark& mark) {
    _run.level = level;
    _run.isMovable = mark.type == LevelSO::MarkType::MovableObstacle;
    _run.screenLeft = ScreenService::BottomLeft().x;
    _upperObstacle->Init(mark, ObstacleHalf::Placement::Up);
    _lowerObstacle->Init(mark, ObstacleHalf::Placement::Down);

    const float y = LaneCenter(*_gameController, level, _gameController->levelContainersCount());
    _run.desiredPosition = y;
    const float width = ScreenService::ScreenSizeWorld().x;
    // The halves extend to the right of this point, so the obstacle starts with its left edge on
    // the right screen edge.
    transform().SetPosition(Vec3{width * 0.5f, y, 0});
    _run.inited = true;
}

void Obstacle::ChangeLevel(int level, int levelsCount) {
    _run.desiredPosition = LaneCenter(*_gameController, level, levelsCount);
    _run.level = level;
}

void Obstacle::Update() {
    if (!_run.inited) return;
    const float dt = engine().DeltaTime();
    Vec3 p = transform().position();
    const float x = p.x - dt * _gameController->speed();
    // With the screen's left edge at -9 and a width of 2.5 the limit is -11.5, where the right end
    // has gone too. The flag keeps the event to one.
    if (x <= _run.screenLeft - size().x && !_run.reported) {
        _run.reported = true;
        onObstacleDestroyed(*this);
        engine().Destroy(gameObject());
    }
    if (_run.isMovable && !Approximately(p.y, _run.desiredPosition)) {
        const float step = dt * _puffkin->moveSpeed();
        const float distance = std::fabs(p.y - _run.desiredPosition);
        // Landing exactly on the target when the step would reach it avoids swinging around it
        // from frame to frame.
        if (step >= distance) p.y = _run.desiredPosition;
        else p.y += p.y < _run.desiredPosition ? step : -step;
    }
    transform().SetPosition(Vec3{x, p.y, p.z});
}

}  // namespace puffkin
