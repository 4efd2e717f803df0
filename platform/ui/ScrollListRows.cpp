// A ScrollList's rows: binding views to rows from the data source, pooling them, and laying
// them out inside the viewport.
#include "platform/ui/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"

namespace puffkin {

namespace {

// Goes from the top down, so each LayoutRect is applied after those above it, whose size it may
// depend on.
void ApplyLayoutsBelow(GameObject& o) {
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        GameObject& c = o.child(i);
        if (auto* l = c.GetComponent<LayoutRect>()) l->Apply();
        ApplyLayoutsBelow(c);
    }
}

}  // namespace

// ---- data ----

void ScrollList::Reload(float scrollFactor) {
    // Has to come first: Release below uses each slot's view, which must not be a destroyed one.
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
        // A size that is NaN, infinite or negative becomes 0. Such a row is not shown, but still
        // takes its spacing.
        _run.sizes[std::size_t(i)] = (std::isfinite(s) && s > 0) ? s : 0;
        period += _run.sizes[std::size_t(i)] + spacing;
    }
    const float view = visibleSize();
    // One pass over the rows has to be taller than the viewport, or the list scrolls plainly even
    // with `loop` set.
    _run.looping = loop && _run.rowCount > 0 && period > view;
    const int count = listRowCount();
    // starts[k] is the top of list position k, with one entry past the last. Padding 10, spacing 5
    // and sizes 40 and 60 give 10, 55 and 120.
    _run.starts.assign(std::size_t(count) + 1, paddingTop);
    for (int k = 0; k < count; ++k)
        _run.starts[std::size_t(k) + 1] =
            _run.starts[std::size_t(k)] + _run.sizes[std::size_t(k % _run.rowCount)] + spacing;

    // A view of 300 with a last row of 80 and bottom padding of 20 needs 200 of spacer. Setting it
    // can call back into Relayout, so sizes and starts must be complete by now.
    if (lastRowReachesTop && _run.rowCount > 0 && !_run.looping)
        _spacer.SetMinHeight(std::max(0.0f, view - _run.sizes.back() - paddingBottom));

    float f = std::isfinite(scrollFactor) ? std::clamp(scrollFactor, 0.0f, 1.0f) : 0;
    // A looping list opens at its second pass, leaving a whole pass above it to scroll back into;
    // otherwise f is a share of the scrollable distance.
    float p = _run.looping ? paddingTop + period * (1 + f)
                           : f * std::max(0.0f, CachedContentSize() + _spacer.height() - view);
    _run.position = p;  // set quietly, announced below once
    ApplyLoopJump();
    // The next move adds the whole drag delta again, so the start is shifted back by it: a new
    // position of 500 after a 40-unit drag gives 460.
    if (_run.dragging) _run.dragStartPosition = RawFromDisplayed(_run.position) - _run.lastDragDelta;
    Relayout();
    onScrolled(_run.position);
}

void ScrollList::RefreshActiveRowViews() {
    // A refresh may change a row's element; lay out once afterwards.
    _run.layingOut = true;
    for (Slot& s : _run.slots)
        if (s.view->isBound()) s.view->RefreshRowView();
    // Cleared before the call, since Relayout returns at once while it is set.
    _run.layingOut = false;
    Relayout();
}

// Takes the most recently pooled view made from the same template, or instantiates one. A pooled
// view still holds its former row's content until the data source fills it, and is inactive until
// PlaceView shows it.
ScrollRowView& ScrollList::GetRowView(const ScrollRowView& templ) {
    const ObjectId tid = templ.gameObject().id();
    for (std::size_t i = _run.pool.size(); i-- > 0;) {
        if (_run.pool[i].view->_bound.templateId != tid) continue;
        ScrollRowView* v = _run.pool[i].view;
        _run.pool.erase(_run.pool.begin() + std::ptrdiff_t(i));
        return *v;
    }
    GameObject& copy = engine().Instantiate(templ.gameObject(), &gameObject());
    ScrollRowView* v = copy.GetComponent<ScrollRowView>();
    // FreshOnCopy leaves the copy's binding empty; without the id recorded here the view would
    // never be found in the pool again.
    v->_bound.templateId = tid;
    v->_bound.list = this;
    ++_run.created;
    return *v;
}

// Relies on the slots being contiguous: slot i holds list position firstBound + i.
ScrollRowView* ScrollList::GetRowViewAtListPosition(int listPosition) const {
    int i = listPosition - _run.firstBound;
    if (i < 0 || i >= int(_run.slots.size())) return nullptr;
    return _run.slots[std::size_t(i)].view;
}

// A looping list can have one row bound at several list positions; a shown view wins, else the
// first bound one.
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
    // World y grows upwards, hence the subtraction: a viewport top of 5 and a point at 3 with 100
    // units per world unit give 200. A point in the spacing between rows hits none.
    float y = (vp.yMax - world.y) * unitsPerWorld;  // layout units from the top
    for (const Slot& s : _run.slots)
        if (s.shown && y >= s.top && y <= s.top + s.laidHeight) return s.view;
    return nullptr;
}

// ---- layout ----

float ScrollList::LiveHeight(const Slot& s) const {
    // The hint wins over the data source's size. The slot must be bound, as the fallback indexes
    // by its row.
    if (s.element && s.element->_minHeight >= 0) return s.element->_minHeight;
    return _run.sizes[std::size_t(s.view->_bound.rowIndex)];
}

void ScrollList::OnElementChanged() {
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
    Slot s{&v, go.GetComponent<LayoutElement>(), go.id(), -1, 0, false};
    if (s.element) {
        s.element->_owner.list = this;
        // Written directly, since SetMinHeight would notify the list. It also replaces any height
        // the data source set while filling the view, so a different height has to be set after
        // binding.
        s.element->_minHeight = _run.sizes[std::size_t(row)];
    }
    into.push_back(s);
}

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
        GameObject* o = e.FindById(s.id);
        return !o || o->isDestroyed();
    };
    std::erase_if(_run.pool, dead);
    // Dropping just the dead slot would shift the later ones to wrong list positions, so the
    // survivors are pooled and bound again.
    if (std::none_of(_run.slots.begin(), _run.slots.end(), dead)) return;
    // A bound view went away under us: start the bound range afresh.
    for (Slot& s : _run.slots)
        if (!dead(s)) Release(s);
    _run.slots.clear();
}

void ScrollList::PlaceView(Slot& s, float top, float height, const Rect& viewport, bool show) {
    GameObject& go = s.view->gameObject();
    // `top` runs down from the viewport's top edge in layout units: top 50 and height 100 under a
    // yMax of 4, at 100 units per world unit, span 3.5 to 2.5.
    const float topWorld = viewport.yMax - top / unitsPerWorld;
    const float bottomWorld = viewport.yMax - (top + height) / unitsPerWorld;
    if (auto* l = go.GetComponent<LayoutRect>()) {
        Rect parent = l->ParentRect();
        l->anchorMin.y = l->anchorMax.y = 1;
        l->offsetMax.y = topWorld - parent.yMax;
        l->offsetMin.y = bottomWorld - parent.yMax;
        l->Apply();
        // Scrolling only moves a row, so the nested layouts are redone only when its height
        // changes.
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
    // Data source and row code run during this pass; the flag makes their calls back into Relayout
    // return at once.
    if (_run.layingOut || !attached()) return;
    _run.layingOut = true;
    PruneDead();
    const int count = _run.dataSource ? listRowCount() : 0;
    const float view = visibleSize();
    // This empty range makes the loops below bind nothing when there are no rows.
    int first = 0, last = -1;
    if (count > 0) {
        // Position 250, a view of 300 and look-ahead of 50 each way bind the rows that reach into
        // 200 to 600. The cap at count - 1 keeps a row bound even past the end.
        const float lo = _run.position - std::max(0.0f, lookAheadBefore);
        const float hi = _run.position + view + std::max(0.0f, lookAheadAfter);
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
        if (i >= 0 && i < int(_run.slots.size())) _run.scratch.push_back(_run.slots[std::size_t(i)]);
        else Bind(k, _run.scratch);
    }
    _run.slots.swap(_run.scratch);
    _run.scratch.clear();
    _run.firstBound = first;

    const Rect vp = ViewportRect();
    float y = count > 0 ? GetRowStart(first) : 0;
    _run.liveExtra = 0;
    _run.views.clear();
    for (std::size_t i = 0; i < _run.slots.size(); ++i) {
        Slot& s = _run.slots[i];
        const float cached = _run.sizes[std::size_t(s.view->_bound.rowIndex)];
        const float h = std::max(0.0f, LiveHeight(s));
        // Sums how far live heights differ from the cached sizes: a row cached at 40 and drawn at
        // 90 adds 50, and the rows below it move down by as much.
        _run.liveExtra += h - cached;
        const float top = y - _run.position;
        // Look-ahead rows outside the viewport are bound and placed but stay inactive.
        PlaceView(s, top, h, vp, h > 0 && top + h > 0 && top < view);
        _run.views.push_back(s.view);
        y += h + spacing;
    }
    _run.layingOut = false;
}

}  // namespace puffkin
