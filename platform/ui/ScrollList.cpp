/*
 * Turns row positions, jumps and glides into one scroll position and has the rows laid out for it.
 * Position changes go through SetPositionRaw, which tells the listeners; ApplyLoopJump then brings
 * a looping list back to its middle copy, and Relayout places the views, in that order. Update
 * polls the pointer first and then runs the spring or the glide, but only while neither a drag nor
 * a jump tween owns the position. Geometry is read from `starts` (per list position) and `sizes`
 * (per data row).
 */
#include "platform/ui/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "platform/ui/ScrollSpring.h"

namespace puffkin {

namespace {
constexpr float kStopVelocity = 5;  // layout units per second: below this a glide has ended
}  // namespace

// ---- geometry ----

Rect ScrollList::ViewportRect() const {
    if (auto* l = gameObject().GetComponent<LayoutRect>()) return l->rect();
    Vec3 p = transform().position();
    return Rect::FromCenterSize({p.x, p.y}, viewportSize);
}

// World height to layout units: a viewport 6 high at 100 units per world unit shows 600.
float ScrollList::visibleSize() const { return std::max(0.0f, ViewportRect().height() * unitsPerWorld); }

float ScrollList::rowSize(int rowIndex) const {
    if (rowIndex < 0 || rowIndex >= _run.rowCount) return 0;
    return _run.sizes[std::size_t(rowIndex)];
}

bool ScrollList::loopActive() const { return _run.looping; }

float ScrollList::periodLength() const {
    if (_run.rowCount == 0) return 0;
    return _run.starts[std::size_t(_run.rowCount)] - _run.starts[0];
}

float ScrollList::CachedContentSize() const {
    const int count = listRowCount();
    if (count == 0) return paddingTop + paddingBottom;
    // The entry past the end lies one spacing beyond the last row, and no gap follows that row.
    // With paddings of 10, two rows of 100 and spacing 5 the starts are 10, 115 and 220, so the
    // size is 220 - 5 + 10 = 225.
    return _run.starts[std::size_t(count)] - spacing + paddingBottom;
}

float ScrollList::contentSize() const { return CachedContentSize() + _run.liveExtra + _spacer.height(); }

float ScrollList::scrollSize() const { return std::max(0.0f, contentSize() - visibleSize()); }

float ScrollList::GetRowStart(int listPosition) const {
    const int count = listRowCount();
    if (count == 0) return 0;
    listPosition = std::clamp(listPosition, 0, count - 1);
    return _run.starts[std::size_t(listPosition)];
}

float ScrollList::GetRowEnd(int listPosition) const {
    const int count = listRowCount();
    if (count == 0) return 0;
    listPosition = std::clamp(listPosition, 0, count - 1);
    // Sizes exist once per data row, so a list position in a later copy wraps: position 12 of 10
    // rows has the size of row 2.
    return _run.starts[std::size_t(listPosition)] + _run.sizes[std::size_t(listPosition % _run.rowCount)];
}

// Binary search, relying on row ends that never decrease down the list. A row ending exactly at y
// is passed over; the result is the row count when no row ends after y.
int ScrollList::FirstListPositionEndingAfter(float y) const {
    const int count = listRowCount();
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (GetRowEnd(mid) > y) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

int ScrollList::ListPositionOfRow(int rowIndex) const {
    if (_run.rowCount == 0) return -1;
    rowIndex = std::clamp(rowIndex, 0, _run.rowCount - 1);
    if (!_run.looping) return rowIndex;
    int best = rowIndex;
    float bestDistance = -1;
    // Compares the row's start in the three copies with the scroll position. With 10 rows of 100,
    // no padding and position 1250, row 3 starts at 300, 1300 and 2300, so list position 13 wins.
    for (int c = 0; c < 3; ++c) {
        int k = rowIndex + c * _run.rowCount;
        float d = std::fabs(GetRowStart(k) - _run.position);
        if (bestDistance < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

float ScrollList::OutOfBounds() const {
    if (_run.looping && !suspendLoopJumps) return 0;
    if (_run.position < 0) return _run.position;
    float max = scrollSize();
    if (_run.position > max) return _run.position - max;
    return 0;
}

// ---- scroll position ----

void ScrollList::SetPositionRaw(float p) {
    // A NaN or infinite position would spoil all later arithmetic, so it is dropped. An unchanged
    // position raises no event.
    if (!std::isfinite(p) || p == _run.position) return;
    _run.position = p;
    onScrolled(p);
}

void ScrollList::SetScrollPosition(float position) {
    if (!std::isfinite(position)) return;
    if (_run.looping && !suspendLoopJumps) {
        SetPositionRaw(position);
        ApplyLoopJump();
    } else {
        SetPositionRaw(std::clamp(position, 0.0f, scrollSize()));
    }
    // Rebases a running drag so the next pointer move continues from here: for a raw position of
    // 500 and a drag delta of 80 the start becomes 420.
    if (_run.dragging) _run.dragStartPosition = RawFromDisplayed(_run.position) - _run.lastDragDelta;
    Relayout();
}

float ScrollList::normalizedScrollPosition() const {
    if (_run.looping) {
        float l = periodLength();
        if (l <= 0) return 0;
        float f = std::fmod((_run.position - paddingTop) / l, 1.0f);
        // fmod keeps the sign of its input, so a position above the first row is wrapped back into
        // 0..1.
        return f < 0 ? f + 1 : f;
    }
    float max = scrollSize();
    return max > 0 ? std::clamp(_run.position / max, 0.0f, 1.0f) : 0;
}

void ScrollList::SetNormalizedScrollPosition(float f) {
    if (!std::isfinite(f)) return;
    // The added 1 aims at the middle copy: with no padding and a period of 1000, 0.25 becomes
    // 1250.
    if (_run.looping) SetScrollPosition(paddingTop + periodLength() * (1 + f));
    else SetScrollPosition(std::clamp(f, 0.0f, 1.0f) * scrollSize());
}

void ScrollList::ApplyLoopJump() {
    if (!_run.looping || suspendLoopJumps || isJumping()) return;
    const float l = periodLength();
    if (l <= 0) return;
    // The position is kept in a window one period long, from lo up to but not including hi. With
    // no padding and a period of 1000 that is 500 to 1500: 300 moves to 1300, and 1500 moves to
    // 500.
    const float lo = paddingTop + 0.5f * l, hi = paddingTop + 1.5f * l;
    int copies = 0;
    if (_run.position < lo) copies = int(std::ceil((lo - _run.position) / l));
    else if (_run.position >= hi) copies = -(int(std::floor((_run.position - hi) / l)) + 1);
    if (copies == 0) return;
    const float shift = float(copies) * l;
    const int rows = copies * _run.rowCount;
    // Whatever is measured in list or scroll positions shifts by the same number of copies, so
    // views stay on their data rows and the drag samples show no false leap.
    for (Slot& s : _run.slots) s.view->_bound.listPosition += rows;
    _run.firstBound += rows;
    _run.dragStartPosition += shift;
    for (Sample& s : _run.samples) s.position += shift;
    SetPositionRaw(_run.position + shift);
}

void ScrollList::StopMovement() {
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    if (!_run.looping || suspendLoopJumps) SetPositionRaw(std::clamp(_run.position, 0.0f, scrollSize()));
    Relayout();
}

// ---- motion ----

void ScrollList::CancelJump() {
    if (_run.jumpTween == 0) return;
    if (attached()) engine().Tweens().Cancel(_run.jumpTween);
    // Cleared before ApplyLoopJump, which does nothing while isJumping() is true.
    _run.jumpTween = 0;
    ApplyLoopJump();
}

float ScrollList::JumpTarget(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing,
                             LoopJumpDirection direction) const {
    if (_run.rowCount == 0) return 0;
    rowIndex = std::clamp(rowIndex, 0, _run.rowCount - 1);
    const float view = visibleSize();
    // The position that puts the chosen point of copy k at the chosen point of the viewport. A row
    // at 1000 of size 200, both offsets 0.5 and a view of 600 give 1000 + 100 - 300 = 800.
    auto target = [&](int k) {
        float start = GetRowStart(k), size = _run.sizes[std::size_t(rowIndex)];
        if (useSpacing && k > 0) {
            start -= spacing;
            size += spacing;
        }
        return start + rowOffset * size - scrollerOffset * view;
    };
    if (!_run.looping) return std::clamp(target(rowIndex), 0.0f, scrollSize());
    // The middle copy is the fallback when the direction rules out all three.
    float best = target(rowIndex + _run.rowCount);
    float bestDistance = -1;
    for (int c = 0; c < 3; ++c) {
        float t = target(rowIndex + c * _run.rowCount);
        if (direction == LoopJumpDirection::Up && t > _run.position) continue;
        if (direction == LoopJumpDirection::Down && t < _run.position) continue;
        float d = std::fabs(t - _run.position);
        if (bestDistance < 0 || d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    return std::clamp(best, 0.0f, std::max(0.0f, contentSize() - view));
}

void ScrollList::JumpToRow(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing, Ease ease,
                           double duration, LoopJumpDirection direction, std::function<void()> onComplete) {
    // Cancelling comes before the target is computed: it may shift the position by whole copies,
    // and the target is chosen by its distance from that position.
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    if (_run.dragging || _run.pressed) CancelPointer();
    const float target = JumpTarget(rowIndex, scrollerOffset, rowOffset, useSpacing, direction);
    if (duration <= 0 || target == _run.position) {
        SetPositionRaw(target);
        ApplyLoopJump();
        Relayout();
        if (onComplete) onComplete();
        return;
    }
    Tween t = engine().Tweens().Value(&gameObject(), _run.position, target, duration, [this](float v) {
        SetPositionRaw(v);
        Relayout();
    });
    t.SetEase(ease).OnComplete([this, target, done = std::move(onComplete)] {
        // Cleared first so the held-back loop jump can run. `done` comes last, with the list
        // settled, so it may start another jump.
        _run.jumpTween = 0;
        SetPositionRaw(target);
        ApplyLoopJump();
        Relayout();
        if (done) done();
    });
    _run.jumpTween = t.id();
}

void ScrollList::Update() {
    if (handlePointer) PollPointer();
    const float dt = engine().DeltaTime();
    if (!_run.dragging && !isJumping() && dt > 0) {
        float p = _run.position;
        const float out = OutOfBounds();
        if (out != 0) {
            const float bound = out < 0 ? 0 : scrollSize();
            // A wheel glide stops hard at the edge even on an elastic list.
            if (elastic && !_run.wheelGlide) {
                p = scroll::SmoothDamp(p, bound, _run.velocity, elasticity, dt);
                // The spring only creeps towards the bound, so it is ended once within half a unit
                // and slow; otherwise isMoving() would stay true for long.
                if (std::fabs(p - bound) < 0.5f && std::fabs(_run.velocity) < 30) {
                    p = bound;
                    _run.velocity = 0;
                }
            } else {
                p = bound;
                _run.velocity = 0;
            }
        } else if (_run.velocity != 0) {
            // Rates of 0 and 1 are excluded because the logarithm would be infinite or k zero;
            // outside the range the glide stops at once.
            if (inertia && decelerationRate > 0 && decelerationRate < 1) {
                // Exact integral of an exponential decay: the glide is the same at any frame rate.
                const float k = -std::log(decelerationRate);
                const float keep = std::exp(-k * dt);
                // At the default rate k is about 2.0, so a glide at 1000 units per second covers
                // about 432 in its first second.
                p += _run.velocity * (1 - keep) / k;
                _run.velocity *= keep;
                if (std::fabs(_run.velocity) < kStopVelocity) _run.velocity = 0;
            } else {
                _run.velocity = 0;
            }
            // An elastic drag glide may run past the end; the next Update then finds it out of
            // bounds and springs it back.
            if (!(_run.looping && !suspendLoopJumps) && (!elastic || _run.wheelGlide)) {
                const float clamped = std::clamp(p, 0.0f, scrollSize());
                if (clamped != p) {
                    p = clamped;
                    _run.velocity = 0;
                }
            }
        }
        if (_run.velocity == 0) _run.wheelGlide = false;
        if (p != _run.position) {
            SetPositionRaw(p);
            ApplyLoopJump();
        }
    }
    Relayout();
}

// ---- lifecycle ----

void ScrollList::OnEnable() {
    _spacer._owner.list = this;
    // The connected() test keeps a repeated enable from subscribing twice. handlePointer is read
    // when the event arrives, so it can be switched at run time.
    if (!_run.pointerDown.connected())
        _run.pointerDown = engine().onPointerDown.Subscribe([this](Vec2 world) {
            if (handlePointer && isActiveAndEnabled() && OnPointerDown(world)) _run.pressFromEngine = true;
        });
    if (!_run.wheel.connected())
        _run.wheel = engine().onWheel.Subscribe([this](Vec2 world, float steps) {
            if (handlePointer && isActiveAndEnabled()) OnWheel(world, steps);
        });
}

void ScrollList::OnDisable() {
    _run.pointerDown.Disconnect();
    _run.wheel.Disconnect();
    CancelPointer();
}

void ScrollList::OnDestroy() {
    // The handlers capture this list, so they must be cut before it goes away, as must the
    // spacer's pointer back to it.
    _run.pointerDown.Disconnect();
    _run.wheel.Disconnect();
    _spacer._owner.list = nullptr;
}

}  // namespace puffkin
