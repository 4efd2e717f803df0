/*
 * Shapes one half of an obstacle in two phases. Init stretches the pictures, derives the size with
 * its spike margin and the touching box, and moves the half away from the gap. Start then lines
 * the edges with spike copies, which are placed in world coordinates from the block's final
 * bounds, so it relies on Init having run and does nothing otherwise.
 */
#include "gameplay/ObstacleHalf.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"

namespace puffkin {

namespace {

// Degrees added to the rotation the spike copy already has. The two vertical edges of a half get
// opposite angles, and both gap edges a quarter turn.
float SideAngle(ObstacleHalf::Side side) {
    switch (side) {
    case ObstacleHalf::Side::LeftUp: return 0;
    case ObstacleHalf::Side::RightUp: return 180;
    case ObstacleHalf::Side::LeftDown: return 180;
    case ObstacleHalf::Side::RightDown: return 0;
    case ObstacleHalf::Side::Top: return 90;
    case ObstacleHalf::Side::Bottom: return 90;
    }
    return 0;
}

// Multiplies the present scale, so a factor of wanted over measured size gives the wanted size: 10
// wanted over 5 measured doubles it. Depth is left alone and a null sprite is skipped.
void ScaleBy(Sprite* s, float kx, float ky) {
    if (!s) return;
    Vec3 scale = s->transform().localScale();
    s->transform().SetLocalScale(Vec3{scale.x * kx, scale.y * ky, scale.z});
}

}  // namespace

void ObstacleHalf::RemapReferences(const CloneMap& map) {
    map.Remap(_blockSpriteRenderer);
    map.Remap(_stonesSpriteRenderer);
    map.Remap(_outlineSpriteRenderer);
    map.Remap(_boxCollider);
    // Spike templates live outside the obstacle and stay shared.
    for (auto*& s : _spikeTemplates) map.Remap(s);
}

void ObstacleHalf::Inject(Container& c) { c.Require(_gameController, *this); }

void ObstacleHalf::Init(const LevelSO::Mark& mark, Placement placement) {
    _run.placement = placement;
    _run.isMovable = mark.type == LevelSO::MarkType::MovableObstacle;
    _run.topRight = ScreenService::TopRight();
    _run.bottomLeft = ScreenService::BottomLeft();
    const float screenHeight = ScreenService::ScreenSizeWorld().y;

    // Sets the drawing size from the block's current bounds, so it has to follow a change of the
    // block's scale.
    auto fitStones = [this] {
        const Rect block = _blockSpriteRenderer->bounds();
        _stonesSpriteRenderer->size = {block.width() * 2, block.height() * 2};
    };

    // One screen tall, so the block reaches past the screen edge from any lane.
    const float outlineHeight = _outlineSpriteRenderer->bounds().height();
    // Pictures are only stretched here, never shrunk: an outline already as tall as the screen
    // leaves both heights as they are.
    if (screenHeight > outlineHeight) {
        if (outlineHeight > 0) ScaleBy(_outlineSpriteRenderer, 1, screenHeight / outlineHeight);
        const float blockHeight = _blockSpriteRenderer->bounds().height();
        if (blockHeight > 0) ScaleBy(_blockSpriteRenderer, 1, screenHeight / blockHeight);
        fitStones();
    }

    // As wide as the distance scrolled while the mark lasts, so consecutive obstacles join.
    const LevelSO* level = _gameController->currentLevel();
    const float noteLength = level ? level->noteLength() : 0.6f;
    const float levelSpeed = level ? level->speed() : 3.5f;
    // A note length of 0.6 at speed 3.5 with a mark length of 2 gives 4.2 world units. A mark
    // length of 0 counts as 1, which keeps the block from collapsing to no width.
    const float w = noteLength * levelSpeed * float(std::max<std::uint32_t>(1, mark.length));
    const float outlineWidth = _outlineSpriteRenderer->bounds().width();
    if (outlineWidth > 0) ScaleBy(_outlineSpriteRenderer, w / outlineWidth, 1);
    const float blockWidth = _blockSpriteRenderer->bounds().width();
    if (blockWidth > 0) ScaleBy(_blockSpriteRenderer, w / blockWidth, 1);
    // Needed again because the width has just changed, and because the first call is skipped when
    // the height already fits.
    fitStones();

    const Rect block = _blockSpriteRenderer->bounds();
    // Room for a spike on both sides, measured on the first template. With a spike 0.2 wide g is
    // 0.4, so a block of 2.1 by 10 counts as 2.5 by 10.4. A movable half has no spikes along the
    // gap and stays 10 high.
    const float g = _spikeTemplates.empty() || !_spikeTemplates[0] ? 0.0f : 2 * _spikeTemplates[0]->bounds().width();
    _run.size = {block.width() + g, block.height() + (_run.isMovable ? 0.0f : g)};

    // The touching box is smaller than the drawn block with its spikes, so grazing a spike tip is free.
    const Vec2 worldSize{block.width() + 0.66f * g, block.height() + (_run.isMovable ? -0.33f : 0.66f) * g};
    // The box size is in local units, so the world size is divided by the scale. The sign of a
    // mirrored scale is dropped, and a zero scale counts as 1 to avoid dividing by zero.
    const Vec2 s = _boxCollider->transform().lossyScale();
    _boxCollider->size = {worldSize.x / (std::fabs(s.x) > 0 ? std::fabs(s.x) : 1.0f),
                          worldSize.y / (std::fabs(s.y) > 0 ? std::fabs(s.y) : 1.0f)};

    const float holeSize = _gameController->holeSize();
    // With a hole of 3 and a height of 10.4 the centre lies 6.7 from the middle of the gap. The 10
    // high block then ends at 1.7, which leaves 0.2 for the spikes before the hole's edge at 1.5.
    const float dy = (holeSize + _run.size.y) / 2;
    const Vec3 p = transform().localPosition();
    // Half a block to the right, so that the obstacle's own x marks the left edge of the block.
    transform().SetLocalPosition(Vec3{block.width() / 2, placement == Placement::Up ? dy : -dy, p.z});
    _run.inited = true;
}

void ObstacleHalf::Start() {
    if (!_run.inited) return;
    if (_run.placement == Placement::Down) {
        AddSpikes(Side::LeftDown);
        AddSpikes(Side::RightDown);
        if (!_run.isMovable) AddSpikes(Side::Top);
    } else {
        AddSpikes(Side::LeftUp);
        AddSpikes(Side::RightUp);
        if (!_run.isMovable) AddSpikes(Side::Bottom);
    }
}

// Copies the templates in turn along one edge, starting at the gap for the vertical edges and at
// the left end for the gap edge. The copies become children of this half and so scroll and glide
// with it.
void ObstacleHalf::AddSpikes(Side side) {
    if (_spikeTemplates.empty()) return;
    const float angle = SideAngle(side);
    const Rect block = _blockSpriteRenderer->bounds();
    const bool left = side == Side::LeftUp || side == Side::LeftDown;
    const bool up = side == Side::LeftUp || side == Side::RightUp;
    const bool gapSide = side == Side::Top || side == Side::Bottom;

    std::vector<Sprite*> made;
    made.reserve(10);
    std::size_t k = 0;
    float a = 0;
    for (int i = 0;; ++i) {
        const Sprite* templ = _spikeTemplates[k];
        if (!templ) break;
        GameObject& copy = engine().Instantiate(templ->gameObject(), &gameObject());
        copy.transform().SetLocalRotation(copy.transform().localRotation() + angle);
        Sprite* spike = copy.GetComponent<Sprite>();
        if (!spike) {
            engine().Destroy(copy);
            break;
        }
        // Measured after the rotation, so width and height are those of the turned picture.
        const Rect b = spike->bounds();
        if (i == 0) {
            if (gapSide) a = block.xMin + b.width() / 2;
            else if (up) a = block.yMin + b.height() / 2;
            else a = block.yMax - b.height() / 2;
        } else {
            if (gapSide) a += b.width();
            else if (up) a += b.height();
            else a -= b.height();
        }
        Vec3 pos;
        // The centre sits 0.45 of the spike's extent outside the edge, not half of it, so a
        // twentieth of the picture overlaps the block and no seam shows.
        if (side == Side::Top) pos = {a, block.yMax + _borderCoeficient * b.height(), 0};
        else if (side == Side::Bottom) pos = {a, block.yMin - _borderCoeficient * b.height(), 0};
        else if (left) pos = {block.xMin - _borderCoeficient * b.width(), a, 0};
        else pos = {block.xMax + _borderCoeficient * b.width(), a, 0};
        copy.transform().SetPosition(pos);

        k = k + 1 == _spikeTemplates.size() ? 0 : k + 1;
        made.push_back(spike);
        // The cap also ends the loop when spikes have no extent and the position would never
        // advance.
        if (i == kMaxSpikesPerSide - 1) break;
        // Checked after the spike was kept, so the last one may lie beyond the limit.
        if (!IsInsideScreen(pos.xy(), side)) break;
    }

    if (gapSide && !made.empty()) {
        // The spike that ran past the block's end goes; the rest spread so the last ends flush.
        engine().Destroy(made.back()->gameObject());
        made.pop_back();
        if (!made.empty()) {
            float s = 0;
            for (Sprite* sp : made) s += sp->bounds().width();
            // For a bottom edge 1 wide and spikes 0.3 wide, centres fall at 0.15, 0.45, 0.75 and
            // 1.05. The fourth is removed, and d is 0.1 / 3. The third moves by 3 * d to 0.85 and
            // ends at 1. When the remaining spikes are too wide together, d is negative and they
            // overlap slightly.
            const float d = (block.width() - s) / float(made.size());
            const float dir = side == Side::Bottom ? 1.0f : -1.0f;
            for (std::size_t j = 1; j <= made.size(); ++j) {
                Transform& t = made[j - 1]->transform();
                Vec3 lp = t.localPosition();
                lp.x += dir * float(j) * d;
                t.SetLocalPosition(lp);
            }
        }
    }
    _run.spikes.insert(_run.spikes.end(), made.begin(), made.end());
}

// Tells whether the row should go on after a spike at this position. A fixed half needs spikes
// only up to the screen edge, since its lane never changes. A movable one can glide more of its
// edge into view, so its limit is the end of the block.
bool ObstacleHalf::IsInsideScreen(Vec2 position, Side side) const {
    const Rect block = _blockSpriteRenderer->bounds();
    switch (side) {
    case Side::LeftUp:
    case Side::RightUp: return position.y < (_run.isMovable ? block.yMax : _run.topRight.y);
    case Side::LeftDown:
    case Side::RightDown: return position.y > (_run.isMovable ? block.yMin : _run.bottomLeft.y);
    case Side::Top:
    case Side::Bottom: return position.x < block.xMax;
    }
    return false;
}

}  // namespace puffkin
