#pragma once
// A recycling vertical scroll list: rows of varying height inside a viewport. Only the rows inside
// the viewport plus a look-ahead margin before and after it have views; views are copies of a
// template, handed back to a pool when their row leaves that range and reused for the next row that
// enters it. Rows come from a data source (count, size of a row, view for a row).
//
// Units: the list lays out in its own layout units, `unitsPerWorld` of them per world unit. Scroll
// positions, row sizes, spacing, padding, look-ahead and the end spacer are all in layout units.
// Position 0 shows the top of the content at the top of the viewport; larger positions scroll
// further down the list.
//
// Viewport: the LayoutRect on the list's object (or `viewportSize` around its position). Row views
// are children of the list's object; a LayoutRect on a row view is set to span the viewport's width
// (as its own x anchors say) and the row's height, so the row's children lay out inside it.
// Rows entirely outside the viewport are kept ready but inactive, so they neither draw nor take
// touches.
//
// Scrolling: drag (a press inside the viewport that moves past `dragThreshold`) with momentum and
// an elastic or hard edge; mouse wheel with a short glide; an animated jump to a row. The list reads
// the engine's pointer by itself (`handlePointer`); the same handlers are public for an input router
// (OnPointerDown/Move/Up, OnWheel). A press and release without a drag on a row, outside any of the
// row's buttons, is a tap and goes to the row view's OnRowTapped. While a drag runs, the rows'
// buttons take no click, so a drag that starts on a button does not press it.
//
// Looping: with `loop` set the rows repeat endlessly; the list keeps three copies of the rows and,
// when the position nears either end, jumps by one copy (a loop jump) without a visible change.
// `suspendLoopJumps` holds those jumps, e.g. while the caller reloads and re-places the position.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Tween.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"
#include "platform/ui/ScrollRows.h"

namespace puffkin {

class Button;

// Which copy of a row a looping list jumps to.
enum class LoopJumpDirection : std::uint8_t { Closest, Up, Down };

// The list is a clip area with its viewport as the rectangle (clipsContent, on by default): rows
// half inside the viewport are cut at its edge and their buttons take no touch outside it.
class ScrollList : public ComponentOf<ScrollList, ClipArea>, public ScrollRowsHost {
public:
    // Settings.
    float unitsPerWorld = 100;  // layout units per world unit
    Vec2 viewportSize{4, 6};    // world units, used when the object has no LayoutRect
    float spacing = 0;          // between rows
    float paddingTop = 0, paddingBottom = 0;
    float lookAheadBefore = 0;  // rows kept ready above the viewport
    float lookAheadAfter = 0;   // and below it
    bool loop = false;
    bool suspendLoopJumps = false;
    bool lastRowReachesTop = false;  // on reload, size the end spacer so the last row can reach the top
    bool elastic = true;             // rubber-band past the ends while dragging, then spring back
    float elasticity = 0.1f;         // spring-back time in seconds
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second of gliding
    float maxFlingVelocity = 12000;   // layout units per second
    float wheelStep = 120;            // layout units per wheel step
    float dragThreshold = 0.12f;      // world units the pointer moves before a press becomes a drag
    bool handlePointer = true;        // follow the engine's pointer by itself

    FreshOnCopy<Event<float>> onScrolled;  // the new scroll position; a copy has no listeners

    // Data.
    void SetDataSource(IScrollListDataSource* source) { _run.dataSource = source; }
    IScrollListDataSource* dataSource() const { return _run.dataSource; }
    // Asks the data source for the rows again and lays them out with the scroll position at
    // scrollFactor (0 the start, 1 the end) of the scrollable range. Stops any glide or jump.
    void Reload(float scrollFactor = 0);
    // Calls RefreshRowView on every bound view, without asking for rows again.
    void RefreshActiveRowViews();
    // A view made from templ: a pooled one when there is one, else a new copy under the list.
    ScrollRowView& GetRowView(const ScrollRowView& templ);
    template <typename T> T& GetRowView(const T& templ) {
        return static_cast<T&>(GetRowView(static_cast<const ScrollRowView&>(templ)));
    }

    int numberOfRows() const { return _run.rowCount; }
    int listRowCount() const { return loopActive() ? _run.rowCount * 3 : _run.rowCount; }
    float rowSize(int rowIndex) const;

    // Scroll position.
    float scrollPosition() const { return _run.position; }
    // At once, kept inside the scrollable range (looping: moved into the middle copy unless loop
    // jumps are suspended). Keeps any glide going.
    void SetScrollPosition(float position);
    float normalizedScrollPosition() const;
    void SetNormalizedScrollPosition(float f);
    float visibleSize() const;  // the viewport's height
    float contentSize() const;  // rows, spacing, padding and end spacer as laid out now
    float scrollSize() const;   // the largest position: max(0, contentSize - visibleSize)
    float velocity() const { return _run.velocity; }
    bool isDragging() const { return _run.dragging; }
    bool isJumping() const { return _run.jumpTween != 0; }
    bool isMoving() const { return _run.dragging || isJumping() || _run.velocity != 0 || OutOfBounds() != 0; }
    // Stops gliding and any jump where they are (the position is put back inside the range).
    void StopMovement();

    // The positions at which a laid-out row starts (its top edge reaches the viewport's top) and ends
    // (its bottom edge does), from the row sizes of the last reload.
    float GetRowStart(int listPosition) const;
    float GetRowEnd(int listPosition) const;
    // The list position of the first copy of a data row shown or closest to the viewport.
    int ListPositionOfRow(int rowIndex) const;

    // Bound views (those within the viewport and look-ahead), in list order.
    const std::vector<ScrollRowView*>& rowViews() const { return _run.views; }
    ScrollRowView* GetRowViewAtListPosition(int listPosition) const;
    // The view showing a data row (the copy nearest the viewport when looping), or null.
    ScrollRowView* GetRowViewForRow(int rowIndex) const;
    // The bound view under a world point that is inside the viewport, or null.
    ScrollRowView* RowViewAt(Vec2 world) const;
    bool IsShowing(int listPosition) const;  // bound and at least partly inside the viewport
    std::size_t createdViewCount() const { return _run.created; }
    std::size_t pooledViewCount() const { return _run.pool.size(); }

    ScrollSpacer& endSpacer() { return _spacer; }
    const ScrollSpacer& endSpacer() const { return _spacer; }

    // Glides to a row: the point rowOffset (0..1 of the row's height) of the row lands at
    // scrollerOffset (0..1 of the viewport's height from its top). With useSpacing the row is taken
    // together with the spacing above it, so that gap shows too. The target is kept inside the
    // scrollable range. duration <= 0 moves at once. onComplete runs when the row is reached; a new
    // jump, a reload, StopMovement or a drag cancels the jump without it.
    void JumpToRow(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing, Ease ease, double duration,
                   LoopJumpDirection direction = LoopJumpDirection::Closest, std::function<void()> onComplete = {});
    // The position JumpToRow would end at.
    float JumpTarget(int rowIndex, float scrollerOffset, float rowOffset, bool useSpacing,
                     LoopJumpDirection direction = LoopJumpDirection::Closest) const;

    // Input, world coordinates. OnPointerDown returns whether the press is inside the viewport
    // (and so taken by the list); OnWheel likewise. Wheel steps are positive away from the user.
    bool OnPointerDown(Vec2 world);
    void OnPointerMove(Vec2 world);
    void OnPointerUp(Vec2 world);
    void CancelPointer();
    bool OnWheel(Vec2 world, float steps);
    void OnWheel(float steps);

    Rect ViewportRect() const;  // world units
    Rect ClipRect() const override { return ViewportRect(); }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

    // Lays the bound rows out now (normally automatic).
    void Relayout();

private:
    friend class LayoutElement;
    friend class ScrollSpacer;
    struct Slot {
        ScrollRowView* view;
        LayoutElement* element;
        ObjectId id;
        float laidHeight;  // height it was last laid out with (-1: never)
        float top;         // layout units from the viewport's top
        bool shown;        // at least partly inside the viewport
    };

    bool loopActive() const;
    float periodLength() const;  // one copy of the rows, with spacing
    float CachedContentSize() const;
    float LiveHeight(const Slot& s) const;
    float OutOfBounds() const;         // < 0 above the start, > 0 past the end, 0 inside
    float Displayed(float raw) const;  // drag position with the elastic edge applied
    float RawFromDisplayed(float p) const;
    bool HitsButton(const ScrollRowView& view, Vec2 world) const;
    void HoldRowButtons();  // a drag is no click: rows' buttons wait until it ends
    void ReleaseRowButtons();
    void SetPositionRaw(float p);  // no clamping
    void ApplyLoopJump();
    void Bind(int listPosition, std::vector<Slot>& into);
    void Release(Slot& s);
    void PruneDead();
    void PlaceView(Slot& s, float top, float height, const Rect& viewport, bool show);
    void CancelJump();
    void PollPointer();
    void OnElementChanged() override;
    int FirstListPositionEndingAfter(float y) const;

    struct Sample {
        double time;
        float position;
    };
    struct HeldButton {
        ObjectId object;
        Button* button;
    };

    ScrollSpacer _spacer;
    // Everything that changes while the list runs; a copy has no data source, rows or views.
    struct Run {
        IScrollListDataSource* dataSource = nullptr;
        int rowCount = 0;
        std::vector<float> sizes;   // per data row
        std::vector<float> starts;  // per list position, plus one past the end
        std::vector<Slot> slots;    // bound, in list order, consecutive list positions
        int firstBound = 0;         // list position of slots[0]
        std::vector<ScrollRowView*> views;
        std::vector<Slot> pool;
        std::size_t created = 0;

        float position = 0;
        float velocity = 0;
        float liveExtra = 0;  // live heights minus cached ones, over the bound rows
        bool layingOut = false;
        bool wheelGlide = false;
        bool looping = false;  // loop set and the rows are longer than the viewport
        std::vector<Slot> scratch;

        // Jump.
        TweenId jumpTween = 0;  // loop jumps wait while it runs

        // Pointer.
        bool pressed = false, dragging = false, tapCandidate = false;
        Vec2 pressWorld{0, 0};
        float dragStartPosition = 0;  // unclamped position the drag started from
        float dragStartY = 0;
        float lastDragDelta = 0;
        bool pressFromEngine = false;
        std::vector<Sample> samples;
        Connection pointerDown;
        Connection wheel;
        std::vector<HeldButton> heldButtons;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
