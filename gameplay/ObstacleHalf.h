#pragma once
// One block of an obstacle: sized to the mark's length and one screen tall, placed above or below
// the gap, and lined with spike pictures on the edges the Puffkin can touch.
#include <cstdint>
#include <vector>

#include "levels/LevelSO.h"
#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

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

    // The block's pictures and touching box, always set by the obstacle template.
    Sprite* _blockSpriteRenderer = nullptr;
    Sprite* _stonesSpriteRenderer = nullptr;  // tiled: its drawing size follows the block
    Sprite* _outlineSpriteRenderer = nullptr;
    TriggerArea* _boxCollider = nullptr;
    // Spike pictures used in turn along an edge; they live outside the obstacle (shared templates).
    std::vector<Sprite*> _spikeTemplates;

    void Init(const LevelSO::Mark& mark, Placement placement);
    // Lines one edge with spikes; returns the spikes made (also kept in spikes()).
    void AddSpikes(Side side);
    bool IsInsideScreen(Vec2 position, Side side) const;

    Vec2 size() const { return _run.size; }
    Placement placement() const { return _run.placement; }
    bool isMovable() const { return _run.isMovable; }
    // Every spike made so far, in the order made.
    const std::vector<Sprite*>& spikes() const { return _run.spikes; }

    void Inject(Container& c) override;
    void Start() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;  // service

    struct Run {
        Placement placement = Placement::Up;
        Vec2 topRight{0, 0};
        Vec2 bottomLeft{0, 0};
        Vec2 size{0, 0};
        bool isMovable = false;
        bool inited = false;
        std::vector<Sprite*> spikes;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
