/*
 * Shows a long column of rows with views for only those near the viewport, reusing views through a
 * pool. Reload asks the data source for the row sizes and builds the table of row starts; Relayout
 * then picks the range of list positions around the scroll position, binds and releases views, and
 * places them. Dragging, the wheel, jumps and the glide in Update all move the position through
 * SetPositionRaw and then lay out again. A looping list repeats its rows in three copies, and
 * ApplyLoopJump keeps the position around the middle one.
 */
#include "platform/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace puffkin {

namespace {

constexpr float kStopVelocity = 5;       // layout units per second: below this a glide has ended
constexpr double kVelocityWindow = 0.1;  // seconds of drag samples a fling's speed is taken from
constexpr float kRubber = 0.55f;

// Critically damped spring towards target; stable for any frame time and never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite when the smoothing time is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // A rational approximation of exp(-x), which stays between 0 and 1 however long the frame was.
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step reached or crossed the target from the side it started on; the result is
    // then pinned to the target and the motion ends.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

// How far content follows a finger pulled `over` past an end: less and less, never a whole view.
float Rubber(float over, float view) { return (1 - 1 / (over * kRubber / view + 1)) * view; }
// Solves Rubber for the pull. With a view of 400, a pull of 100 shows as about 48, and 48 turns
// back into about 100. The cap just under a full view keeps the divisor above zero.
float RubberInverse(float shown, float view) {
    shown = std::min(shown, view * 0.999f);
    return (1 / (1 - shown / view) - 1) * view / kRubber;
}

// Goes from the top down: an object's own layout is applied before those of the objects below it.
void ApplyLayoutsBelow(GameObject& o) {
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        GameObject& c = o.child(i);
        if (auto* l = c.GetComponent<LayoutRect>()) l->Apply();
        ApplyLayoutsBelow(c);
    }
}

}  // namespace

// An unchanged height returns early, so setting the same value repeatedly costs no relayout.
// Before the element has been bound to a list there is nobody to tell, and the value is just
// stored.
void LayoutElement::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_owner.list) _owner.list->OnElementChanged();
}

void ScrollSpacer::SetActive(bool on) {
    if (on == _active) return;
    _active = on;
    if (_owner.list) _owner.list->OnElementChanged();
}

void ScrollSpacer::SetMinHeight(float h) {
    if (h == _minHeight) return;
    _minHeight = h;
    if (_owner.list) _owner.list->OnElementChanged();
}

// ---- geometry ----

Rect ScrollList::ViewportRect() const {
    if (auto* l = gameObject().GetComponent<LayoutRect>()) return l->rect();
    Vec3 p = transform().position();
    return Rect::FromCenterSize({p.x, p.y}, viewportSize);
}

// Converts the viewport's world height to layout units, in which positions, row sizes and spacing
// are measured.
float ScrollList::visibleSize() const { return std::max(0.0f, ViewportRect().height() * unitsPerWorld); }

float ScrollList::rowSize(int rowIndex) const {
    if (rowIndex < 0 || rowIndex >= _run.rowCount) return 0;
    return _run.sizes[std::size_t(rowIndex)];
}

bool ScrollList::loopActive() const { return _run.looping; }

// The distance after which a looping list repeats, including the gap after the last row. Rows of
// 100 and 50 with spacing 10 give 110 + 60 = 170.
float ScrollList::periodLength() const {
    if (_run.rowCount == 0) return 0;
    return _run.starts[std::size_t(_run.rowCount)] - _run.starts[0];
}

float ScrollList::CachedContentSize() const {
    const int count = listRowCount();
    if (count == 0) return paddingTop + paddingBottom;
    // The entry after the last row already includes a gap that is not shown, so one spacing comes
    // off. With top padding 20, rows of 100 and 50, spacing 10 and bottom padding 5, the entry is
    // 190 and the result 185.
    return _run.starts[std::size_t(count)] - spacing + paddingBottom;
}

// The cached table knows only the sizes from Reload; liveExtra adds what the currently bound rows
// have grown or shrunk since, as summed up by Relayout.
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
    // Starts are stored for each list position but sizes only once per row, hence the remainder.
    return _run.starts[std::size_t(listPosition)] + _run.sizes[std::size_t(listPosition % _run.rowCount)];
}

// Binary search that relies on row ends not decreasing along the list. A row ending exactly at y
// counts as passed, and the result equals the row count when no row ends after y, so callers must
// cap it.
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

// In a looping list a row occurs once in each copy; the copy whose start is nearest to the current
// position wins. Out-of-range rows are clamped, and an empty list gives -1.
int ScrollList::ListPositionOfRow(int rowIndex) const {
    if (_run.rowCount == 0) return -1;
    rowIndex = std::clamp(rowIndex, 0, _run.rowCount - 1);
    if (!_run.looping) return rowIndex;
    int best = rowIndex;
    float bestDistance = -1;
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

// Signed distance past an end: negative before the start, positive beyond the last scroll
// position, 0 inside. A list that is wrapping has no ends.
float ScrollList::OutOfBounds() const {
    if (_run.looping && !suspendLoopJumps) return 0;
    if (_run.position < 0) return _run.position;
    float max = scrollSize();
    if (_run.position > max) return _run.position - max;
    return 0;
}

// ---- scroll position ----

void ScrollList::SetPositionRaw(float p) {
    // Drops values that are not finite and changes that change nothing, so listeners hear only
    // real moves. Range limits are the caller's job, because an elastic list may lie outside its
    // ends.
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
    // Re-anchors a drag in progress so that the next pointer move continues from the new position.
    // Set to 300 with a drag delta of 80, the anchor becomes 220, and a later delta of 90 gives
    // 310.
    if (_run.dragging) _run.dragStartPosition = RawFromDisplayed(_run.position) - _run.lastDragDelta;
    Relayout();
}

float ScrollList::normalizedScrollPosition() const {
    if (_run.looping) {
        float l = periodLength();
        if (l <= 0) return 0;
        float f = std::fmod((_run.position - paddingTop) / l, 1.0f);
        // fmod keeps the sign of its input, so a position before the first row is brought back
        // into the range from 0 to 1.
        return f < 0 ? f + 1 : f;
    }
    float max = scrollSize();
    return max > 0 ? std::clamp(_run.position / max, 0.0f, 1.0f) : 0;
}

void ScrollList::SetNormalizedScrollPosition(float f) {
    if (!std::isfinite(f)) return;
    // The added 1 aims at the middle copy. For 0.7 that is 1.7 periods, which the loop jump then
    // moves back to 0.7, the same rows on screen.
    if (_run.looping) SetScrollPosition(paddingTop + periodLength() * (1 + f));
    else SetScrollPosition(std::clamp(f, 0.0f, 1.0f) * scrollSize());
}

void ScrollList::ApplyLoopJump() {
    // During a jump the tween supplies absolute positions, so a shift here would be undone by its
    // next step; wrapping waits until the jump ends.
    if (!_run.looping || suspendLoopJumps || isJumping()) return;
    const float l = periodLength();
    if (l <= 0) return;
    // The position is kept in a range one period long. With a period of 1000 and no padding, 400
    // moves forward one copy to 1400, and 1500 moves back one copy to 500.
    const float lo = paddingTop + 0.5f * l, hi = paddingTop + 1.5f * l;
    int copies = 0;
    if (_run.position < lo) copies = int(std::ceil((lo - _run.position) / l));
    else if (_run.position >= hi) copies = -(int(std::floor((_run.position - hi) / l)) + 1);
    if (copies == 0) return;
    const float shift = float(copies) * l;
    const int rows = copies * _run.rowCount;
    // Everything measured in list positions or scroll positions has to shift together: the bound
    // views keep their rows without being bound again, and the drag anchor and speed samples show
    // no leap.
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

// ---- data ----

void ScrollList::Reload(float scrollFactor) {
    // Must come before the views are released, because Release uses the view pointers.
    PruneDead();
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    for (Slot& s : _run.slots) Release(s);
    _run.slots.clear();
    _run.views.clear();
    _run.liveExtra = 0;

    _run.rowCount = _run.dataSource ? std::max(0, _run.dataSource->GetNumberOfRows(*this)) : 0;
    _run.sizes.assign(std::size_t(_run.rowCount), 0);
    float period = 0;
    for (int i = 0; i < _run.rowCount; ++i) {
        float s = _run.dataSource->GetRowSize(*this, i);
        // A negative or non-finite size becomes 0, which keeps the row starts finite and the rows
        // in order.
        _run.sizes[std::size_t(i)] = (std::isfinite(s) && s > 0) ? s : 0;
        period += _run.sizes[std::size_t(i)] + spacing;
    }
    const float view = visibleSize();
    // Looping needs a period longer than the view. The wrapped position stays below 1.5 periods
    // after the padding, so the bottom of the view stays below 2.5 and three copies are enough.
    _run.looping = loop && _run.rowCount > 0 && period > view;
    const int count = listRowCount();
    // Holds one entry more than there are list positions; the last one marks the end of the
    // content and is valid even for an empty list.
    _run.starts.assign(std::size_t(count) + 1, paddingTop);
    for (int k = 0; k < count; ++k)
        _run.starts[std::size_t(k) + 1] =
            _run.starts[std::size_t(k)] + _run.sizes[std::size_t(k % _run.rowCount)] + spacing;

    if (lastRowReachesTop && _run.rowCount > 0 && !_run.looping)
        _spacer.SetMinHeight(std::max(0.0f, view - _run.sizes.back() - paddingBottom));

    float f = std::isfinite(scrollFactor) ? std::clamp(scrollFactor, 0.0f, 1.0f) : 0;
    float p = _run.looping ? paddingTop + period * (1 + f)
                           : f * std::max(0.0f, CachedContentSize() + _spacer.height() - view);
    _run.position = p;  // set quietly, announced below once
    ApplyLoopJump();
    if (_run.dragging) _run.dragStartPosition = RawFromDisplayed(_run.position) - _run.lastDragDelta;
    Relayout();
    onScrolled(_run.position);
}

void ScrollList::RefreshActiveRowViews() {
    // A refresh may change a row's element; lay out once afterwards.
    _run.layingOut = true;
    for (Slot& s : _run.slots)
        if (s.view->isBound()) s.view->RefreshRowView();
    _run.layingOut = false;
    Relayout();
}

ScrollRowView& ScrollList::GetRowView(const ScrollRowView& templ) {
    const ObjectId tid = templ.gameObject().id();
    // Searches from the back, so the view released last is reused first. Release leaves the
    // template id in place, which is how a pooled view is matched to its template.
    for (std::size_t i = _run.pool.size(); i-- > 0;) {
        if (_run.pool[i].view->_bound.templateId != tid) continue;
        ScrollRowView* v = _run.pool[i].view;
        _run.pool.erase(_run.pool.begin() + std::ptrdiff_t(i));
        return *v;
    }
    GameObject& copy = engine().Instantiate(templ.gameObject(), &gameObject());
    // The template must carry a ScrollRowView, since the copy's component is used right away.
    ScrollRowView* v = copy.GetComponent<ScrollRowView>();
    v->_bound.templateId = tid;
    v->_bound.list = this;
    ++_run.created;
    return *v;
}

ScrollRowView* ScrollList::GetRowViewAtListPosition(int listPosition) const {
    // Bound slots are contiguous: slot i holds list position firstBound + i.
    int i = listPosition - _run.firstBound;
    if (i < 0 || i >= int(_run.slots.size())) return nullptr;
    return _run.slots[std::size_t(i)].view;
}

// A looping list can have the same row bound more than once, so a copy that is on screen is
// preferred to one kept for look-ahead.
ScrollRowView* ScrollList::GetRowViewForRow(int rowIndex) const {
    ScrollRowView* found = nullptr;
    for (const Slot& s : _run.slots) {
        if (s.view->_bound.rowIndex != rowIndex) continue;
        if (s.shown) return s.view;
        if (!found) found = s.view;
    }
    return found;
}

bool ScrollList::IsShowing(int listPosition) const {
    int i = listPosition - _run.firstBound;
    return i >= 0 && i < int(_run.slots.size()) && _run.slots[std::size_t(i)].shown;
}

ScrollRowView* ScrollList::RowViewAt(Vec2 world) const {
    Rect vp = ViewportRect();
    if (!vp.Contains(world)) return nullptr;
    // World y grows upwards while layout y grows downwards from the viewport's top. With the top
    // at 5, a point at 3 and 100 units per world unit, y is 200.
    float y = (vp.yMax - world.y) * unitsPerWorld;  // layout units from the top
    for (const Slot& s : _run.slots)
        if (s.shown && y >= s.top && y <= s.top + s.laidHeight) return s.view;
    return nullptr;
}

// ---- layout ----

float ScrollList::LiveHeight(const Slot& s) const {
    // A negative minimum height means none was set, and the size from Reload applies.
    if (s.element && s.element->_minHeight >= 0) return s.element->_minHeight;
    return _run.sizes[std::size_t(s.view->_bound.rowIndex)];
}

void ScrollList::OnElementChanged() {
    // A change made during a layout needs no second pass, because Relayout reads the live heights
    // after the rows are bound.
    if (!_run.layingOut && attached()) Relayout();
}

void ScrollList::Bind(int listPosition, std::vector<Slot>& into) {
    const int row = listPosition % _run.rowCount;
    ScrollRowView& v = _run.dataSource->GetRowView(*this, row, listPosition);
    v._bound.rowIndex = row;
    v._bound.listPosition = listPosition;
    v._bound.list = this;
    GameObject& go = v.gameObject();
    if (go.parent() != &gameObject()) go.SetParent(&gameObject());
    // The laid height of -1 equals no real height, so the first placement lays out the children
    // too.
    Slot s{&v, go.GetComponent<LayoutElement>(), go.id(), -1, 0, false};
    if (s.element) {
        s.element->_owner.list = this;
        // Written directly rather than through the setter, so a reused view drops the height of
        // its former row without asking for a relayout.
        s.element->_minHeight = _run.sizes[std::size_t(row)];
    }
    into.push_back(s);
}

// Puts the slot in the pool but does not take it out of the bound list; the caller has to do that,
// or the view would be both free and in use.
void ScrollList::Release(Slot& s) {
    s.view->_bound.rowIndex = -1;
    s.view->_bound.listPosition = -1;
    s.shown = false;
    s.laidHeight = -1;
    s.view->gameObject().SetActive(false);
    _run.pool.push_back(s);
}

void ScrollList::PruneDead() {
    Engine& e = engine();
    auto dead = [&](const Slot& s) {
        // Looked up by id, because the view pointer must not be followed once its object is gone.
        GameObject* o = e.FindById(s.id);
        return !o || o->isDestroyed();
    };
    std::erase_if(_run.pool, dead);
    if (std::none_of(_run.slots.begin(), _run.slots.end(), dead)) return;
    // A bound view went away under us: start the bound range afresh.
    for (Slot& s : _run.slots)
        if (!dead(s)) Release(s);
    _run.slots.clear();
}

void ScrollList::PlaceView(Slot& s, float top, float height, const Rect& viewport, bool show) {
    GameObject& go = s.view->gameObject();
    const float topWorld = viewport.yMax - top / unitsPerWorld;
    const float bottomWorld = viewport.yMax - (top + height) / unitsPerWorld;
    if (auto* l = go.GetComponent<LayoutRect>()) {
        Rect parent = l->ParentRect();
        // With both vertical anchors at the parent's top edge, the offsets are plain distances
        // from that edge, whatever the parent's height.
        l->anchorMin.y = l->anchorMax.y = 1;
        l->offsetMax.y = topWorld - parent.yMax;
        l->offsetMin.y = bottomWorld - parent.yMax;
        l->Apply();
        // A view that has only moved keeps its inner layout; the children are laid out again only
        // when the height differs.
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
    // The flag stops recursion: binding a row can change an element's height, which would
    // otherwise lead back here.
    if (_run.layingOut || !attached()) return;
    _run.layingOut = true;
    PruneDead();
    const int count = _run.dataSource ? listRowCount() : 0;
    const float view = visibleSize();
    // An empty range, kept when there are no rows; each bound view is then released and none is
    // bound.
    int first = 0, last = -1;
    if (count > 0) {
        const float lo = _run.position - std::max(0.0f, lookAheadBefore);
        const float hi = _run.position + view + std::max(0.0f, lookAheadAfter);
        // When the position lies beyond the last row, the last row stays bound, so the range is
        // never empty while rows exist.
        first = std::min(FirstListPositionEndingAfter(lo), count - 1);
        last = first;
        while (last + 1 < count && GetRowStart(last + 1) < hi) ++last;
    }

    // Hand back the views that left the range first, so the new rows can reuse them.
    _run.scratch.clear();
    for (std::size_t i = 0; i < _run.slots.size(); ++i) {
        int k = _run.firstBound + int(i);
        if (k < first || k > last) Release(_run.slots[i]);
    }
    for (int k = first; k <= last; ++k) {
        int i = k - _run.firstBound;
        // A view whose list position is still in range is carried over with its binding untouched;
        // only newly entered positions go to the data source.
        if (i >= 0 && i < int(_run.slots.size())) _run.scratch.push_back(_run.slots[std::size_t(i)]);
        else Bind(k, _run.scratch);
    }
    _run.slots.swap(_run.scratch);
    _run.scratch.clear();
    _run.firstBound = first;

    const Rect vp = ViewportRect();
    // The first row starts at its cached place and the rest are stacked by live height. A row
    // cached at 100 that now measures 140 pushes the bound rows after it down by 40 and adds 40 to
    // the content size.
    float y = count > 0 ? GetRowStart(first) : 0;
    _run.liveExtra = 0;
    _run.views.clear();
    for (std::size_t i = 0; i < _run.slots.size(); ++i) {
        Slot& s = _run.slots[i];
        const float cached = _run.sizes[std::size_t(s.view->_bound.rowIndex)];
        const float h = std::max(0.0f, LiveHeight(s));
        _run.liveExtra += h - cached;
        const float top = y - _run.position;
        // Look-ahead rows are placed but hidden. At position 250, a row starting at 200 with
        // height 100 runs from -50 to 50 and is shown; a row of height 0 is not.
        PlaceView(s, top, h, vp, h > 0 && top + h > 0 && top < view);
        _run.views.push_back(s.view);
        y += h + spacing;
    }
    _run.layingOut = false;
}

// ---- motion ----

void ScrollList::CancelJump() {
    if (_run.jumpTween == 0) return;
    if (attached()) engine().Tweens().Cancel(_run.jumpTween);
    // Cleared before the loop jump, which does nothing while a jump is under way.
    _run.jumpTween = 0;
    ApplyLoopJump();
}

float ScrollList::JumpTarget(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing,
                             LoopJumpDirection direction) const {
    if (_run.rowCount == 0) return 0;
    rowIndex = std::clamp(rowIndex, 0, _run.rowCount - 1);
    const float view = visibleSize();
    auto target = [&](int k) {
        float start = GetRowStart(k), size = _run.sizes[std::size_t(rowIndex)];
        // Counts the gap before a row as part of it. The first list position has no such gap.
        if (useSpacing && k > 0) {
            start -= spacing;
            size += spacing;
        }
        // rowOffset picks a point in the row and scrollerOffset the point of the view it should
        // meet. With a start of 1000, size 100, view 600 and both at 0.5, the target is 1000 + 50
        // - 300 = 750, which centres the row.
        return start + rowOffset * size - scrollerOffset * view;
    };
    if (!_run.looping) return std::clamp(target(rowIndex), 0.0f, scrollSize());
    // The middle copy is the fallback when the requested direction rules out all three candidates.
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
    // Comes first, so that the target is worked out from a position already wrapped back into the
    // loop range.
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    // A drag still going on would keep writing its own position over the tween's.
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
        // Cleared before anything else, so the loop jump can wrap again and a new jump started by
        // the completion callback is not wiped out. The callback runs last, when position and
        // views are settled.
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
            // An elastic list springs back to its end, but a wheel glide stops there at once, as
            // does a list without elasticity.
            if (elastic && !_run.wheelGlide) {
                p = SmoothDamp(p, bound, _run.velocity, elasticity, dt);
                // Ends the spring once it is both close and slow; testing the distance alone would
                // also stop a fast move passing through the end.
                if (std::fabs(p - bound) < 0.5f && std::fabs(_run.velocity) < 30) {
                    p = bound;
                    _run.velocity = 0;
                }
            } else {
                p = bound;
                _run.velocity = 0;
            }
        } else if (_run.velocity != 0) {
            if (inertia && decelerationRate > 0 && decelerationRate < 1) {
                // Exact integral of an exponential decay: the glide is the same at any frame rate.
                const float k = -std::log(decelerationRate);
                // decelerationRate is the share of speed left after one second. At 0.5, a speed of
                // 1000 drops to 500 in that second and the list travels about 721 units.
                const float keep = std::exp(-k * dt);
                p += _run.velocity * (1 - keep) / k;
                _run.velocity *= keep;
                if (std::fabs(_run.velocity) < kStopVelocity) _run.velocity = 0;
            } else {
                _run.velocity = 0;
            }
            // An elastic fling may run past the end here; the spring branch above takes over in
            // the next update.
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
    // Runs even when nothing moved, so a resized viewport or a destroyed view is picked up.
    Relayout();
}

// ---- input ----

float ScrollList::Displayed(float raw) const {
    if (_run.looping && !suspendLoopJumps) return raw;
    const float max = scrollSize();
    // At least 1, because the rubber formulas divide by it.
    const float view = std::max(1.0f, visibleSize());
    if (raw < 0) return elastic ? -Rubber(-raw, view) : 0;
    if (raw > max) return elastic ? max + Rubber(raw - max, view) : max;
    return raw;
}

// Undoes the rubber band, so that a drag begun while the list is pulled past an end starts from
// what is on screen.
float ScrollList::RawFromDisplayed(float p) const {
    if (_run.looping && !suspendLoopJumps) return p;
    const float max = scrollSize();
    const float view = std::max(1.0f, visibleSize());
    if (p < 0) return -RubberInverse(-p, view);
    if (p > max) return max + RubberInverse(p - max, view);
    return p;
}

// Only buttons that could react count; a tap on a disabled one still goes to the row.
bool ScrollList::HitsButton(const ScrollRowView& view, Vec2 world) const {
    std::vector<Button*> buttons;
    view.gameObject().GetComponentsInChildren<Button>(buttons);
    for (Button* b : buttons)
        if (b->isActiveAndEnabled() && b->interactable && b->HitTest(world)) return true;
    return false;
}

// The moving state has to be read before the jump and the speed are cleared below. A press outside
// the viewport is refused and changes nothing.
bool ScrollList::OnPointerDown(Vec2 world) {
    if (!ViewportRect().Contains(world)) return false;
    // A press on a moving list only stops it; it is not a tap on a row.
    _run.tapCandidate = !isMoving();
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    _run.pressed = true;
    _run.dragging = false;
    _run.pressFromEngine = false;
    _run.pressWorld = world;
    _run.samples.clear();
    return true;
}

void ScrollList::OnPointerMove(Vec2 world) {
    if (!_run.pressed) return;
    if (!_run.dragging) {
        // The full distance rules out a tap, but only vertical travel starts a drag, so a sideways
        // swipe ends up as neither.
        if ((world - _run.pressWorld).Length() >= dragThreshold) _run.tapCandidate = false;
        if (std::fabs(world.y - _run.pressWorld.y) < dragThreshold) return;
        // The drag starts here, so the content does not leap by the threshold.
        _run.dragging = true;
        _run.dragStartY = world.y;
        _run.dragStartPosition = RawFromDisplayed(_run.position);
        _run.lastDragDelta = 0;
        HoldRowButtons();
    }
    _run.lastDragDelta = (world.y - _run.dragStartY) * unitsPerWorld;
    // Worked out from the drag's start rather than from the last move, so rounding does not build
    // up. An anchor of 200 and a finger 0.5 world units higher at 100 units each give 250.
    SetPositionRaw(Displayed(_run.dragStartPosition + _run.lastDragDelta));
    ApplyLoopJump();
    const double now = engine().Time();
    _run.samples.push_back({now, _run.position});
    std::erase_if(_run.samples, [&](const Sample& s) { return s.time < now - kVelocityWindow * 2; });
    Relayout();
}

void ScrollList::OnPointerUp(Vec2 world) {
    if (!_run.pressed) return;
    // Takes in the final position first; the release itself can start a drag or add the last speed
    // sample.
    OnPointerMove(world);
    if (_run.dragging) {
        const double now = engine().Time();
        const Sample* oldest = nullptr;
        for (const Sample& s : _run.samples)
            if (s.time >= now - kVelocityWindow) {
                oldest = &s;
                break;
            }
        float v = 0;
        // Speed over the recent samples: from 300 to 360 in 0.08 seconds is 750 units per second.
        // A single sample, or several with the same time, gives 0.
        if (oldest && !_run.samples.empty() && _run.samples.back().time - oldest->time > 1e-6)
            v = float((_run.samples.back().position - oldest->position) / (_run.samples.back().time - oldest->time));
        _run.velocity = inertia ? std::clamp(v, -maxFlingVelocity, maxFlingVelocity) : 0;
    } else if (_run.tapCandidate) {
        if (ScrollRowView* view = RowViewAt(world); view && !HitsButton(*view, world)) {
            // The press is ended before the row is told, so a handler that calls back into the
            // list finds no press in progress.
            _run.pressed = false;
            _run.pressFromEngine = false;
            view->OnRowTapped();
        }
    }
    _run.pressed = false;
    _run.dragging = false;
    _run.pressFromEngine = false;
    _run.samples.clear();
    ReleaseRowButtons();
}

void ScrollList::HoldRowButtons() {
    std::vector<Button*> buttons;
    for (const Slot& s : _run.slots) s.view->gameObject().GetComponentsInChildren<Button>(buttons, true);
    for (Button* b : buttons) {
        // Buttons that were already off are not recorded, so ReleaseRowButtons does not switch
        // them on.
        if (!b->interactable) continue;
        b->interactable = false;
        _run.heldButtons.push_back({b->gameObject().id(), b});
    }
}

void ScrollList::ReleaseRowButtons() {
    if (_run.heldButtons.empty()) return;
    Engine& e = engine();
    for (const HeldButton& h : _run.heldButtons)
        if (e.FindById(h.object)) h.button->interactable = true;
    _run.heldButtons.clear();
}

// Drops the press without a tap or a fling and gives the held buttons back.
void ScrollList::CancelPointer() {
    ReleaseRowButtons();
    _run.pressed = false;
    _run.dragging = false;
    _run.tapCandidate = false;
    _run.pressFromEngine = false;
    _run.samples.clear();
}

bool ScrollList::OnWheel(Vec2 world, float steps) {
    if (!ViewportRect().Contains(world)) return false;
    OnWheel(steps);
    return true;
}

void ScrollList::OnWheel(float steps) {
    if (_run.dragging || !std::isfinite(steps) || steps == 0) return;
    CancelJump();
    const float distance = -steps * wheelStep;  // away from the user scrolls back towards the start
    if (inertia && decelerationRate > 0 && decelerationRate < 1) {
        // A glide that covers `distance` in all; a turn of the wheel the other way starts afresh.
        const float k = -std::log(decelerationRate);
        if ((_run.velocity > 0) != (distance > 0)) _run.velocity = 0;
        // A speed of distance times k decays over exactly that distance, apart from the stop
        // cutoff. At a rate of 0.5, 60 units need about 41.6 per second, and further wheel steps
        // add up.
        _run.velocity += distance * k;
        _run.wheelGlide = true;
    } else {
        _run.velocity = 0;
        float p = _run.position + distance;
        if (!_run.looping || suspendLoopJumps) p = std::clamp(p, 0.0f, scrollSize());
        SetPositionRaw(p);
        ApplyLoopJump();
        Relayout();
    }
}

void ScrollList::PollPointer() {
    // Only presses that came through the engine's event are polled; whoever calls OnPointerDown
    // directly must also send the moves and the release.
    if (!_run.pressed || !_run.pressFromEngine) return;
    Engine& e = engine();
    if (e.PointerHeld()) OnPointerMove(e.PointerWorld());
    else OnPointerUp(e.PointerWorld());
}

// ---- lifecycle ----

void ScrollList::OnEnable() {
    _spacer._owner.list = this;
    // The check keeps a repeated enable from subscribing twice, which would handle each press and
    // wheel step twice.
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
    // Without this, row buttons held by an unfinished drag would stay disabled.
    CancelPointer();
}

void ScrollList::OnDestroy() {
    _run.pointerDown.Disconnect();
    _run.wheel.Disconnect();
    // The spacer reports changes through this pointer, so it is cleared before the list goes away.
    _spacer._owner.list = nullptr;
}

}  // namespace puffkin
