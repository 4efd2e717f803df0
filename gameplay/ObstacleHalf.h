#pragma once
// One block of an obstacle: sized to the mark's length and one screen tall, placed above or below
// the gap, and lined with spike pictures on the edges the Puffkin can touch.
#include <cstdint>
#include <vector>

#include "levels/LevelSO.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace puffkin {

class GameController;
class Sprite;
class TriggerArea;

class ObstacleHalf : public ComponentOf<ObstacleHalf> {
public:
    enum class Placement : std::int32_t { Up = 0, Down = 1 };
    enum class Side : std::int32_t { LeftUp = 0, RightUp = 1, LeftDown = 2, RightDown = 3, Top = 4, Bottom = 5 };

    static constexpr float _borderCoeficient = 0.45f;
    static constexpr int kMaxSpikesPerSide = 30;

    ObstacleHalf() = default;
    // Copies the template references, nothing of the run-time state.
    ObstacleHalf(const ObstacleHalf& o)
        : ComponentOf<ObstacleHalf>(o), _blockSpriteRenderer(o._blockSpriteRenderer),
          _stonesSpriteRenderer(o._stonesSpriteRenderer), _outlineSpriteRenderer(o._outlineSpriteRenderer),
          _boxCollider(o._boxCollider), _spikeTemplates(o._spikeTemplates) {}

    Sprite* _blockSpriteRenderer = nullptr;
    Sprite* _stonesSpriteRenderer = nullptr;   // tiled: its drawing size follows the block
    Sprite* _outlineSpriteRenderer = nullptr;
    TriggerArea* _boxCollider = nullptr;
    // Spike pictures used in turn along an edge; they live outside the obstacle (shared templates).
    std::vector<Sprite*> _spikeTemplates;

    void Init(const LevelSO::Mark& mark, Placement placement);
    // Lines one edge with spikes; returns the spikes made (also kept in spikes()).
    void AddSpikes(Side side);
    bool IsInsideScreen(Vec2 position, Side side) const;

    Vec2 size() const { return _size; }
    Placement placement() const { return _placement; }
    bool isMovable() const { return _isMovable; }
    // Every spike made so far, in the order made.
    const std::vector<Sprite*>& spikes() const { return _spikes; }

    void Inject(Container& c) override;
    void Start() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    Placement _placement = Placement::Up;
    Vec2 _topRight{0, 0};
    Vec2 _bottomLeft{0, 0};
    Vec2 _size{0, 0};
    bool _isMovable = false;
    bool _inited = false;
    std::vector<Sprite*> _spikes;
};

}  // namespace puffkin
