#include "gameplay/Obstacle.h"

#include <cmath>

#include "gameplay/GameController.h"
#include "levels/LevelTiming.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/Container.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace puffkin {

namespace {
constexpr float kDefaultGlideSpeed = 10.0f;  // the avatar's default swimming speed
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

Vec2 Obstacle::size() const { return _upperObstacle ? _upperObstacle->size() : Vec2{0, 0}; }

void Obstacle::Init(int level, const LevelSO::Mark& mark) {
    Container& container = engine().Injection();
    _gameController = container.Resolve<GameController>();
    _puffkin = container.Resolve<Puffkin>();
    if (!_gameController) return;  // nothing to measure against: stays where it was copied

    _level = level;
    _isMovable = mark.type == LevelSO::MarkType::MovableObstacle;
    _screenLeft = ScreenService::BottomLeft().x;
    if (_upperObstacle) _upperObstacle->Init(mark, ObstacleHalf::Placement::Up);
    if (_lowerObstacle) _lowerObstacle->Init(mark, ObstacleHalf::Placement::Down);

    const float y = LaneCenter(*_gameController, level, _gameController->levelContainersCount());
    _desiredPosition = y;
    const float width = ScreenService::ScreenSizeWorld().x;
    transform().SetPosition(Vec3{width * 0.5f, y, 0});
    _inited = true;
}

void Obstacle::ChangeLevel(int level, int levelsCount) {
    if (!_gameController) return;
    _desiredPosition = LaneCenter(*_gameController, level, levelsCount);
    _level = level;
}

void Obstacle::Update() {
    if (!_inited) return;
    const float dt = engine().DeltaTime();
    Vec3 p = transform().position();
    const float x = p.x - dt * _gameController->speed();
    if (x <= _screenLeft - size().x && !_reported) {
        _reported = true;
        onObstacleDestroyed(*this);
        engine().Destroy(gameObject());
    }
    if (_isMovable && !Approximately(p.y, _desiredPosition)) {
        const float step = dt * (_puffkin ? _puffkin->moveSpeed() : kDefaultGlideSpeed);
        const float distance = std::fabs(p.y - _desiredPosition);
        if (step >= distance) p.y = _desiredPosition;
        else p.y += p.y < _desiredPosition ? step : -step;
    }
    transform().SetPosition(Vec3{x, p.y, p.z});
}

}  // namespace puffkin
