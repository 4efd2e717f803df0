#include "platform/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace puffkin {

namespace {

constexpr float kStopVelocity = 5;        // layout units per second: below this a glide has ended
constexpr double kVelocityWindow = 0.1;   // seconds of drag samples a fling's speed is taken from
constexpr float kRubber = 0.55f;

// Critically damped spring towards target; stable for any frame time and never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

// How far content follows a finger pulled `over` past an end: less and less, never a whole view.
float Rubber(float over, float view) { return (1 - 1 / (over * kRubber / view + 1)) * view; }
float RubberInverse(float shown, float view) {
    shown = std::min(shown, view * 0.999f);
    return (1 / (1 - shown / view) - 1) * view / kRubber;
}

void ApplyLayoutsBelow(GameObject& o) {
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        GameObject& c = o.child(i);
        if (auto* l = c.GetComponent<LayoutRect>()) l->Apply();
        ApplyLayoutsBelow(c);
    }
}

}  // namespace

void LayoutElement::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_list) _list->OnElementChanged();
}

void ScrollSpacer::SetActive(bool on) {
    if (on == _active) return;
    _active = on;
    if (_list) _list->OnElementChanged();
}

void ScrollSpacer::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_list) _list->OnElementChanged();
}

ScrollList::ScrollList(const ScrollList& o)
    : ComponentOf<ScrollList, ClipArea>(o),
      unitsPerWorld(o.unitsPerWorld),
      viewportSize(o.viewportSize),
      spacing(o.spacing),
      paddingTop(o.paddingTop),
      paddingBottom(o.paddingBottom),
      lookAheadBefore(o.lookAheadBefore),
      lookAheadAfter(o.lookAheadAfter),
      loop(o.loop),
      suspendLoopJumps(o.suspendLoopJumps),
      lastRowReachesTop(o.lastRowReachesTop),
      elastic(o.elastic),
      elasticity(o.elasticity),
      inertia(o.inertia),
      decelerationRate(o.decelerationRate),
      maxFlingVelocity(o.maxFlingVelocity),
      wheelStep(o.wheelStep),
      dragThreshold(o.dragThreshold),
      handlePointer(o.handlePointer) {
    _spacer._active = o._spacer._active;
    _spacer._minHeight = o._spacer._minHeight;
}

// ---- geometry ----

Rect ScrollList::ViewportRect() const {
    if (auto* l = gameObject().GetComponent<LayoutRect>()) return l->rect();
    Vec3 p = transform().position();
    return Rect::FromCenterSize({p.x, p.y}, viewportSize);
}

float ScrollList::visibleSize() const { return std::max(0.0f, ViewportRect().height() * unitsPerWorld); }

float ScrollList::rowSize(int rowIndex) const {
    if (rowIndex < 0 || rowIndex >= _rowCount) return 0;
    return _sizes[std::size_t(rowIndex)];
}

bool ScrollList::loopActive() const { return _looping; }

float ScrollList::periodLength() const {
    if (_rowCount == 0) return 0;
    return _starts[std::size_t(_rowCount)] - _starts[0];
}

float ScrollList::CachedContentSize() const {
    const int count = listRowCount();
    if (count == 0) return paddingTop + paddingBottom;
    return _starts[std::size_t(count)] - spacing + paddingBottom;
}

float ScrollList::contentSize() const { return CachedContentSize() + _liveExtra + _spacer.height(); }

float ScrollList::scrollSize() const { return std::max(0.0f, contentSize() - visibleSize()); }

float ScrollList::GetRowStart(int listPosition) const {
    const int count = listRowCount();
    if (count == 0) return 0;
    listPosition = std::clamp(listPosition, 0, count - 1);
    return _starts[std::size_t(listPosition)];
}

float ScrollList::GetRowEnd(int listPosition) const {
    const int count = listRowCount();
    if (count == 0) return 0;
    listPosition = std::clamp(listPosition, 0, count - 1);
    return _starts[std::size_t(listPosition)] + _sizes[std::size_t(listPosition % _rowCount)];
}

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
    if (_rowCount == 0) return -1;
    rowIndex = std::clamp(rowIndex, 0, _rowCount - 1);
    if (!_looping) return rowIndex;
    int best = rowIndex;
    float bestDistance = -1;
    for (int c = 0; c < 3; ++c) {
        int k = rowIndex + c * _rowCount;
        float d = std::fabs(GetRowStart(k) - _position);
        if (bestDistance < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

float ScrollList::OutOfBounds() const {
    if (_looping && !suspendLoopJumps) return 0;
    if (_position < 0) return _position;
    float max = scrollSize();
    if (_position > max) return _position - max;
    return 0;
}

// ---- scroll position ----

void ScrollList::SetPositionRaw(float p) {
    if (!std::isfinite(p) || p == _position) return;
    _position = p;
    onScrolled(p);
}

void ScrollList::SetScrollPosition(float position) {
    if (!std::isfinite(position)) return;
    if (_looping && !suspendLoopJumps) {
        SetPositionRaw(position);
        ApplyLoopJump();
    } else {
        SetPositionRaw(std::clamp(position, 0.0f, scrollSize()));
    }
    if (_dragging) _dragStartPosition = RawFromDisplayed(_position) - _lastDragDelta;
    Relayout();
}

float ScrollList::normalizedScrollPosition() const {
    if (_looping) {
        float l = periodLength();
        if (l <= 0) return 0;
        float f = std::fmod((_position - paddingTop) / l, 1.0f);
        return f < 0 ? f + 1 : f;
    }
    float max = scrollSize();
    return max > 0 ? std::clamp(_position / max, 0.0f, 1.0f) : 0;
}

void ScrollList::SetNormalizedScrollPosition(float f) {
    if (!std::isfinite(f)) return;
    if (_looping) SetScrollPosition(paddingTop + periodLength() * (1 + f));
    else SetScrollPosition(std::clamp(f, 0.0f, 1.0f) * scrollSize());
}

void ScrollList::ApplyLoopJump() {
    if (!_looping || suspendLoopJumps || isJumping()) return;
    const float l = periodLength();
    if (l <= 0) return;
    const float lo = paddingTop + 0.5f * l, hi = paddingTop + 1.5f * l;
    int copies = 0;
    if (_position < lo) copies = int(std::ceil((lo - _position) / l));
    else if (_position >= hi) copies = -(int(std::floor((_position - hi) / l)) + 1);
    if (copies == 0) return;
    const float shift = float(copies) * l;
    const int rows = copies * _rowCount;
    for (Slot& s : _slots) s.view->_listPosition += rows;
    _firstBound += rows;
    _dragStartPosition += shift;
    for (Sample& s : _samples) s.position += shift;
    SetPositionRaw(_position + shift);
}

void ScrollList::StopMovement() {
    CancelJump();
    _velocity = 0;
    _wheelGlide = false;
    if (!_looping || suspendLoopJumps) SetPositionRaw(std::clamp(_position, 0.0f, scrollSize()));
    Relayout();
}

// ---- data ----

void ScrollList::Reload(float scrollFactor) {
    PruneDead();
    CancelJump();
    _velocity = 0;
    _wheelGlide = false;
    for (Slot& s : _slots) Release(s);
    _slots.clear();
    _views.clear();
    _liveExtra = 0;

    _rowCount = _dataSource ? std::max(0, _dataSource->GetNumberOfRows(*this)) : 0;
    _sizes.assign(std::size_t(_rowCount), 0);
    float period = 0;
    for (int i = 0; i < _rowCount; ++i) {
        float s = _dataSource->GetRowSize(*this, i);
        _sizes[std::size_t(i)] = (std::isfinite(s) && s > 0) ? s : 0;
        period += _sizes[std::size_t(i)] + spacing;
    }
    const float view = visibleSize();
    _looping = loop && _rowCount > 0 && period > view;
    const int count = listRowCount();
    _starts.assign(std::size_t(count) + 1, paddingTop);
    for (int k = 0; k < count; ++k)
        _starts[std::size_t(k) + 1] = _starts[std::size_t(k)] + _sizes[std::size_t(k % _rowCount)] + spacing;

    if (lastRowReachesTop && _rowCount > 0 && !_looping)
        _spacer.SetMinHeight(std::max(0.0f, view - _sizes.back() - paddingBottom));

    float f = std::isfinite(scrollFactor) ? std::clamp(scrollFactor, 0.0f, 1.0f) : 0;
    float p = _looping ? paddingTop + period * (1 + f) : f * std::max(0.0f, CachedContentSize() + _spacer.height() - view);
    _position = p;  // set quietly, announced below once
    ApplyLoopJump();
    if (_dragging) _dragStartPosition = RawFromDisplayed(_position) - _lastDragDelta;
    Relayout();
    onScrolled(_position);
}

void ScrollList::RefreshActiveRowViews() {
    // A refresh may change a row's element; lay out once afterwards.
    _layingOut = true;
    for (Slot& s : _slots)
        if (s.view->isBound()) s.view->RefreshRowView();
    _layingOut = false;
    Relayout();
}

ScrollRowView& ScrollList::GetRowView(const ScrollRowView& templ) {
    const ObjectId tid = templ.gameObject().id();
    for (std::size_t i = _pool.size(); i-- > 0;) {
        if (_pool[i].view->_templateId != tid) continue;
        ScrollRowView* v = _pool[i].view;
        _pool.erase(_pool.begin() + std::ptrdiff_t(i));
        return *v;
    }
    GameObject& copy = engine().Instantiate(templ.gameObject(), &gameObject());
    ScrollRowView* v = copy.GetComponent<ScrollRowView>();
    v->_templateId = tid;
    v->_list = this;
    ++_created;
    return *v;
}

ScrollRowView* ScrollList::GetRowViewAtListPosition(int listPosition) const {
    int i = listPosition - _firstBound;
    if (i < 0 || i >= int(_slots.size())) return nullptr;
    return _slots[std::size_t(i)].view;
}

ScrollRowView* ScrollList::GetRowViewForRow(int rowIndex) const {
    ScrollRowView* found = nullptr;
    for (const Slot& s : _slots) {
        if (s.view->_rowIndex != rowIndex) continue;
        if (s.shown) return s.view;
        if (!found) found = s.view;
    }
    return found;
}

bool ScrollList::IsShowing(int listPosition) const {
    int i = listPosition - _firstBound;
    return i >= 0 && i < int(_slots.size()) && _slots[std::size_t(i)].shown;
}

ScrollRowView* ScrollList::RowViewAt(Vec2 world) const {
    Rect vp = ViewportRect();
    if (!vp.Contains(world)) return nullptr;
    float y = (vp.yMax - world.y) * unitsPerWorld;  // layout units from the top
    for (const Slot& s : _slots)
        if (s.shown && y >= s.top && y <= s.top + s.laidHeight) return s.view;
    return nullptr;
}

// ---- layout ----

float ScrollList::LiveHeight(const Slot& s) const {
    if (s.element && s.element->_minHeight >= 0) return s.element->_minHeight;
    return _sizes[std::size_t(s.view->_rowIndex)];
}

void ScrollList::OnElementChanged() {
    if (!_layingOut && attached()) Relayout();
}

void ScrollList::Bind(int listPosition, std::vector<Slot>& into) {
    const int row = listPosition % _rowCount;
    ScrollRowView& v = _dataSource->GetRowView(*this, row, listPosition);
    v._rowIndex = row;
    v._listPosition = listPosition;
    v._list = this;
    GameObject& go = v.gameObject();
    if (go.parent() != &gameObject()) go.SetParent(&gameObject());
    Slot s{&v, go.GetComponent<LayoutElement>(), go.id(), -1, 0, false};
    if (s.element) {
        s.element->_list = this;
        s.element->_minHeight = _sizes[std::size_t(row)];
    }
    into.push_back(s);
}

void ScrollList::Release(Slot& s) {
    s.view->_rowIndex = -1;
    s.view->_listPosition = -1;
    s.shown = false;
    s.laidHeight = -1;
    s.view->gameObject().SetActive(false);
    _pool.push_back(s);
}

void ScrollList::PruneDead() {
    Engine& e = engine();
    auto dead = [&](const Slot& s) {
        GameObject* o = e.FindById(s.id);
        return !o || o->isDestroyed();
    };
    std::erase_if(_pool, dead);
    if (std::none_of(_slots.begin(), _slots.end(), dead)) return;
    // A bound view went away under us: start the bound range afresh.
    for (Slot& s : _slots)
        if (!dead(s)) Release(s);
    _slots.clear();
}

void ScrollList::PlaceView(Slot& s, float top, float height, const Rect& viewport, bool show) {
    GameObject& go = s.view->gameObject();
    const float topWorld = viewport.yMax - top / unitsPerWorld;
    const float bottomWorld = viewport.yMax - (top + height) / unitsPerWorld;
    if (auto* l = go.GetComponent<LayoutRect>()) {
        Rect parent = l->ParentRect();
        l->anchorMin.y = l->anchorMax.y = 1;
        l->offsetMax.y = topWorld - parent.yMax;
        l->offsetMin.y = bottomWorld - parent.yMax;
        l->Apply();
        if (height != s.laidHeight) ApplyLayoutsBelow(go);
    } else {
        Vec3 p = go.transform().position();
        go.transform().SetPosition(Vec3{viewport.center().x, (topWorld + bottomWorld) / 2, p.z});
    }
    s.top = top;
    s.laidHeight = height;
    s.shown = show;
    go.SetActive(show);
}

void ScrollList::Relayout() {
    if (_layingOut || !attached()) return;
    _layingOut = true;
    PruneDead();
    const int count = _dataSource ? listRowCount() : 0;
    const float view = visibleSize();
    int first = 0, last = -1;
    if (count > 0) {
        const float lo = _position - std::max(0.0f, lookAheadBefore);
        const float hi = _position + view + std::max(0.0f, lookAheadAfter);
        first = std::min(FirstListPositionEndingAfter(lo), count - 1);
        last = first;
        while (last + 1 < count && GetRowStart(last + 1) < hi) ++last;
    }

    // Hand back the views that left the range first, so the new rows can reuse them.
    _scratch.clear();
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        int k = _firstBound + int(i);
        if (k < first || k > last) Release(_slots[i]);
    }
    for (int k = first; k <= last; ++k) {
        int i = k - _firstBound;
        if (i >= 0 && i < int(_slots.size())) _scratch.push_back(_slots[std::size_t(i)]);
        else Bind(k, _scratch);
    }
    _slots.swap(_scratch);
    _scratch.clear();
    _firstBound = first;

    const Rect vp = ViewportRect();
    float y = count > 0 ? GetRowStart(first) : 0;
    _liveExtra = 0;
    _views.clear();
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Slot& s = _slots[i];
        const float cached = _sizes[std::size_t(s.view->_rowIndex)];
        const float h = std::max(0.0f, LiveHeight(s));
        _liveExtra += h - cached;
        const float top = y - _position;
        PlaceView(s, top, h, vp, h > 0 && top + h > 0 && top < view);
        _views.push_back(s.view);
        y += h + spacing;
    }
    _layingOut = false;
}

// ---- motion ----

void ScrollList::CancelJump() {
    if (_jumpTween == 0) return;
    if (attached()) engine().Tweens().Cancel(_jumpTween);
    _jumpTween = 0;
    ApplyLoopJump();
}

float ScrollList::JumpTarget(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing,
                             LoopJumpDirection direction) const {
    if (_rowCount == 0) return 0;
    rowIndex = std::clamp(rowIndex, 0, _rowCount - 1);
    const float view = visibleSize();
    auto target = [&](int k) {
        float start = GetRowStart(k), size = _sizes[std::size_t(rowIndex)];
        if (useSpacing && k > 0) {
            start -= spacing;
            size += spacing;
        }
        return start + rowOffset * size - scrollerOffset * view;
    };
    if (!_looping) return std::clamp(target(rowIndex), 0.0f, scrollSize());
    float best = target(rowIndex + _rowCount);
    float bestDistance = -1;
    for (int c = 0; c < 3; ++c) {
        float t = target(rowIndex + c * _rowCount);
        if (direction == LoopJumpDirection::Up && t > _position) continue;
        if (direction == LoopJumpDirection::Down && t < _position) continue;
        float d = std::fabs(t - _position);
        if (bestDistance < 0 || d < bestDistance) {
            best = t;
            bestDistance = d;
        }
    }
    return std::clamp(best, 0.0f, std::max(0.0f, contentSize() - view));
}

void ScrollList::JumpToRow(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing, Ease ease,
                           double duration, LoopJumpDirection direction, std::function<void()> onComplete) {
    CancelJump();
    _velocity = 0;
    _wheelGlide = false;
    if (_dragging || _pressed) CancelPointer();
    const float target = JumpTarget(rowIndex, scrollerOffset, rowOffset, useSpacing, direction);
    if (duration <= 0 || target == _position) {
        SetPositionRaw(target);
        ApplyLoopJump();
        Relayout();
        if (onComplete) onComplete();
        return;
    }
    Tween t = engine().Tweens().Value(&gameObject(), _position, target, duration, [this](float v) {
        SetPositionRaw(v);
        Relayout();
    });
    t.SetEase(ease).OnComplete([this, target, done = std::move(onComplete)] {
        _jumpTween = 0;
        SetPositionRaw(target);
        ApplyLoopJump();
        Relayout();
        if (done) done();
    });
    _jumpTween = t.id();
}

void ScrollList::Update() {
    if (handlePointer) PollPointer();
    const float dt = engine().DeltaTime();
    if (!_dragging && !isJumping() && dt > 0) {
        float p = _position;
        const float out = OutOfBounds();
        if (out != 0) {
            const float bound = out < 0 ? 0 : scrollSize();
            if (elastic && !_wheelGlide) {
                p = SmoothDamp(p, bound, _velocity, elasticity, dt);
                if (std::fabs(p - bound) < 0.5f && std::fabs(_velocity) < 30) {
                    p = bound;
                    _velocity = 0;
                }
            } else {
                p = bound;
                _velocity = 0;
            }
        } else if (_velocity != 0) {
            if (inertia && decelerationRate > 0 && decelerationRate < 1) {
                // Exact integral of an exponential decay: the glide is the same at any frame rate.
                const float k = -std::log(decelerationRate);
                const float keep = std::exp(-k * dt);
                p += _velocity * (1 - keep) / k;
                _velocity *= keep;
                if (std::fabs(_velocity) < kStopVelocity) _velocity = 0;
            } else {
                _velocity = 0;
            }
            if (!(_looping && !suspendLoopJumps) && (!elastic || _wheelGlide)) {
                const float clamped = std::clamp(p, 0.0f, scrollSize());
                if (clamped != p) {
                    p = clamped;
                    _velocity = 0;
                }
            }
        }
        if (_velocity == 0) _wheelGlide = false;
        if (p != _position) {
            SetPositionRaw(p);
            ApplyLoopJump();
        }
    }
    Relayout();
}

// ---- input ----

float ScrollList::Displayed(float raw) const {
    if (_looping && !suspendLoopJumps) return raw;
    const float max = scrollSize();
    const float view = std::max(1.0f, visibleSize());
    if (raw < 0) return elastic ? -Rubber(-raw, view) : 0;
    if (raw > max) return elastic ? max + Rubber(raw - max, view) : max;
    return raw;
}

float ScrollList::RawFromDisplayed(float p) const {
    if (_looping && !suspendLoopJumps) return p;
    const float max = scrollSize();
    const float view = std::max(1.0f, visibleSize());
    if (p < 0) return -RubberInverse(-p, view);
    if (p > max) return max + RubberInverse(p - max, view);
    return p;
}

bool ScrollList::HitsButton(const ScrollRowView& view, Vec2 world) const {
    std::vector<Button*> buttons;
    view.gameObject().GetComponentsInChildren<Button>(buttons);
    for (Button* b : buttons)
        if (b->isActiveAndEnabled() && b->interactable && b->HitTest(world)) return true;
    return false;
}

bool ScrollList::OnPointerDown(Vec2 world) {
    if (!ViewportRect().Contains(world)) return false;
    // A press on a moving list only stops it; it is not a tap on a row.
    _tapCandidate = !isMoving();
    CancelJump();
    _velocity = 0;
    _wheelGlide = false;
    _pressed = true;
    _dragging = false;
    _pressFromEngine = false;
    _pressWorld = world;
    _samples.clear();
    return true;
}

void ScrollList::OnPointerMove(Vec2 world) {
    if (!_pressed) return;
    if (!_dragging) {
        if ((world - _pressWorld).Length() >= dragThreshold) _tapCandidate = false;
        if (std::fabs(world.y - _pressWorld.y) < dragThreshold) return;
        // The drag starts here, so the content does not leap by the threshold.
        _dragging = true;
        _dragStartY = world.y;
        _dragStartPosition = RawFromDisplayed(_position);
        _lastDragDelta = 0;
        HoldRowButtons();
    }
    _lastDragDelta = (world.y - _dragStartY) * unitsPerWorld;
    SetPositionRaw(Displayed(_dragStartPosition + _lastDragDelta));
    ApplyLoopJump();
    const double now = engine().Time();
    _samples.push_back({now, _position});
    std::erase_if(_samples, [&](const Sample& s) { return s.time < now - kVelocityWindow * 2; });
    Relayout();
}

void ScrollList::OnPointerUp(Vec2 world) {
    if (!_pressed) return;
    OnPointerMove(world);
    if (_dragging) {
        const double now = engine().Time();
        const Sample* oldest = nullptr;
        for (const Sample& s : _samples)
            if (s.time >= now - kVelocityWindow) {
                oldest = &s;
                break;
            }
        float v = 0;
        if (oldest && !_samples.empty() && _samples.back().time - oldest->time > 1e-6)
            v = float((_samples.back().position - oldest->position) / (_samples.back().time - oldest->time));
        _velocity = inertia ? std::clamp(v, -maxFlingVelocity, maxFlingVelocity) : 0;
    } else if (_tapCandidate) {
        if (ScrollRowView* view = RowViewAt(world); view && !HitsButton(*view, world)) {
            _pressed = false;
            _pressFromEngine = false;
            view->OnRowTapped();
        }
    }
    _pressed = false;
    _dragging = false;
    _pressFromEngine = false;
    _samples.clear();
    ReleaseRowButtons();
}

void ScrollList::HoldRowButtons() {
    std::vector<Button*> buttons;
    for (const Slot& s : _slots) s.view->gameObject().GetComponentsInChildren<Button>(buttons, true);
    for (Button* b : buttons) {
        if (!b->interactable) continue;
        b->interactable = false;
        _heldButtons.push_back({b->gameObject().id(), b});
    }
}

void ScrollList::ReleaseRowButtons() {
    if (_heldButtons.empty()) return;
    Engine& e = engine();
    for (const HeldButton& h : _heldButtons)
        if (e.FindById(h.object)) h.button->interactable = true;
    _heldButtons.clear();
}

void ScrollList::CancelPointer() {
    ReleaseRowButtons();
    _pressed = false;
    _dragging = false;
    _tapCandidate = false;
    _pressFromEngine = false;
    _samples.clear();
}

bool ScrollList::OnWheel(Vec2 world, float steps) {
    if (!ViewportRect().Contains(world)) return false;
    OnWheel(steps);
    return true;
}

void ScrollList::OnWheel(float steps) {
    if (_dragging || !std::isfinite(steps) || steps == 0) return;
    CancelJump();
    const float distance = -steps * wheelStep;  // away from the user scrolls back towards the start
    if (inertia && decelerationRate > 0 && decelerationRate < 1) {
        // A glide that covers `distance` in all; a turn of the wheel the other way starts afresh.
        const float k = -std::log(decelerationRate);
        if ((_velocity > 0) != (distance > 0)) _velocity = 0;
        _velocity += distance * k;
        _wheelGlide = true;
    } else {
        _velocity = 0;
        float p = _position + distance;
        if (!_looping || suspendLoopJumps) p = std::clamp(p, 0.0f, scrollSize());
        SetPositionRaw(p);
        ApplyLoopJump();
        Relayout();
    }
}

void ScrollList::PollPointer() {
    if (!_pressed || !_pressFromEngine) return;
    Engine& e = engine();
    if (e.PointerHeld()) OnPointerMove(e.PointerWorld());
    else OnPointerUp(e.PointerWorld());
}

// ---- lifecycle ----

void ScrollList::OnEnable() {
    _spacer._list = this;
    if (!_pointerDown.connected())
        _pointerDown = engine().onPointerDown.Subscribe([this](Vec2 world) {
            if (handlePointer && isActiveAndEnabled() && OnPointerDown(world)) _pressFromEngine = true;
        });
    if (!_wheel.connected())
        _wheel = engine().onWheel.Subscribe([this](Vec2 world, float steps) {
            if (handlePointer && isActiveAndEnabled()) OnWheel(world, steps);
        });
}

void ScrollList::OnDisable() {
    _pointerDown.Disconnect();
    _wheel.Disconnect();
    CancelPointer();
}

void ScrollList::OnDestroy() {
    _pointerDown.Disconnect();
    _wheel.Disconnect();
    _spacer._list = nullptr;
}

}  // namespace puffkin
