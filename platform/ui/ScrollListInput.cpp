// A ScrollList's input: drags with momentum and an elastic edge, taps on rows, the wheel.
#include "platform/ui/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "platform/ui/ScrollSpring.h"

namespace puffkin {

namespace {
// A finger that rested longer than this before lifting leaves only the release sample inside the
// window, so it does not fling.
constexpr double kVelocityWindow = 0.1;  // seconds of drag samples a fling's speed is taken from
}  // namespace

// ---- input ----

float ScrollList::Displayed(float raw) const {
    // A looping list has no ends to resist at, so raw passes through. Otherwise a raw of -100 in a
    // 200-unit view shows at about -43 when elastic and at 0 when not.
    if (_run.looping && !suspendLoopJumps) return raw;
    const float max = scrollSize();
    // The floor of 1 keeps the rubber band from dividing by zero when the viewport is empty.
    const float view = std::max(1.0f, visibleSize());
    if (raw < 0) return elastic ? -scroll::Rubber(-raw, view) : 0;
    if (raw > max) return elastic ? max + scroll::Rubber(raw - max, view) : max;
    return raw;
}

// Inverse of Displayed for the stretched parts, so a drag that grabs content already past an end
// goes on from the finger's distance instead of stretching the shown distance a second time.
float ScrollList::RawFromDisplayed(float p) const {
    if (_run.looping && !suspendLoopJumps) return p;
    const float max = scrollSize();
    const float view = std::max(1.0f, visibleSize());
    if (p < 0) return -scroll::RubberInverse(-p, view);
    if (p > max) return max + scroll::RubberInverse(p - max, view);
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
    _run.tapCandidate = !isMoving();
    // The motion is cleared only after isMoving() was read above; the other order could turn a
    // stopping press into a tap.
    CancelJump();
    _run.velocity = 0;
    _run.wheelGlide = false;
    _run.pressed = true;
    _run.dragging = false;
    // PollPointer skips a press without this flag, so the sender of the press also has to send its
    // moves and release.
    _run.pressFromEngine = false;
    _run.pressWorld = world;
    _run.samples.clear();
    return true;
}

void ScrollList::OnPointerMove(Vec2 world) {
    if (!_run.pressed) return;
    if (!_run.dragging) {
        // Movement in any direction ends the tap, but only vertical movement starts a drag: with a
        // threshold of 10, moving by (12, 3) neither taps nor scrolls.
        if ((world - _run.pressWorld).Length() >= dragThreshold) _run.tapCandidate = false;
        if (std::fabs(world.y - _run.pressWorld.y) < dragThreshold) return;
        // The drag starts here, so the content does not leap by the threshold.
        _run.dragging = true;
        _run.dragStartY = world.y;
        _run.dragStartPosition = RawFromDisplayed(_run.position);
        _run.lastDragDelta = 0;
        HoldRowButtons();
    }
    // Measured from the drag's start rather than the last move, so rounding does not pile up.
    // Reload uses the kept delta to rebase a running drag.
    _run.lastDragDelta = (world.y - _run.dragStartY) * unitsPerWorld;
    SetPositionRaw(Displayed(_run.dragStartPosition + _run.lastDragDelta));
    ApplyLoopJump();
    const double now = engine().Time();
    _run.samples.push_back({now, _run.position});
    std::erase_if(_run.samples, [&](const Sample& s) { return s.time < now - kVelocityWindow * 2; });
    Relayout();
}

void ScrollList::OnPointerUp(Vec2 world) {
    if (!_run.pressed) return;
    // The release counts as a last move: it adds a sample at the current time and may itself be
    // what starts the drag.
    OnPointerMove(world);
    if (_run.dragging) {
        const double now = engine().Time();
        const Sample* oldest = nullptr;
        for (const Sample& s : _run.samples)
            if (s.time >= now - kVelocityWindow) {
                oldest = &s;
                break;
            }
        // Stays 0 unless two samples in the window differ in time, which also avoids dividing by
        // zero. Positions 100 and 140 taken 0.08 s apart give 500 units per second.
        float v = 0;
        if (oldest && !_run.samples.empty() && _run.samples.back().time - oldest->time > 1e-6)
            v = float((_run.samples.back().position - oldest->position) / (_run.samples.back().time - oldest->time));
        _run.velocity = inertia ? std::clamp(v, -maxFlingVelocity, maxFlingVelocity) : 0;
    } else if (_run.tapCandidate) {
        if (ScrollRowView* view = RowViewAt(world); view && !HitsButton(*view, world)) {
            // Cleared before the row's own code runs, so a handler that calls back into the list
            // finds no press pending.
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
    // A row can be destroyed during the drag, so the button pointer is used only while its
    // object's id is still found.
    for (const HeldButton& h : _run.heldButtons)
        if (e.FindById(h.object)) h.button->interactable = true;
    _run.heldButtons.clear();
}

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
        _run.velocity += distance * k;
        _run.wheelGlide = true;
    } else {
        _run.velocity = 0;
        float p = _run.position + distance;
        // Without inertia the wheel stops dead at the ends, with no elastic stretch.
        if (!_run.looping || suspendLoopJumps) p = std::clamp(p, 0.0f, scrollSize());
        SetPositionRaw(p);
        ApplyLoopJump();
        Relayout();
    }
}

void ScrollList::PollPointer() {
    if (!_run.pressed || !_run.pressFromEngine) return;
    Engine& e = engine();
    if (e.PointerHeld()) OnPointerMove(e.PointerWorld());
    else OnPointerUp(e.PointerWorld());
}

}  // namespace puffkin
