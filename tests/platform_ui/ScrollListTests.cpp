/*
 * Drives a ScrollList in a headless engine and compares its positions and row views with fixed
 * expected values. Source supplies the row sizes and hands out TestRow views, which count what is
 * done to them. Load replaces the sizes and reloads; after that a test moves the list by direct
 * calls or by events injected into the backend, and steps frames of 1/60 s. Scroll positions and
 * row sizes are in layout units, 100 to a world unit, and grow downwards, while world y grows
 * upwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/ui/ScrollList.h"

namespace puffkin {
namespace {

constexpr double kDt = 1.0 / 60;

class TestRow : public ComponentOf<TestRow, ScrollRowView> {
public:
    // Written by the data source on binding, whereas rowIndex() is the list's own record.
    // Comparing the two reveals a view that was moved to another row without being bound again. It
    // is -1 until the first bind.
    int shownRow = -1;
    // These belong to the view and not to the row: nothing resets them when the view is reused for
    // another row.
    int binds = 0, refreshes = 0, taps = 0;
    void RefreshRowView() override { ++refreshes; }
    void OnRowTapped() override { ++taps; }
};

struct Source : IScrollListDataSource {
    std::vector<float> sizes;
    // Must be set before the list asks for its first row, because GetRowView dereferences it. The
    // fixture's constructor sees to that.
    const TestRow* templ = nullptr;
    int bindCalls = 0;
    int GetNumberOfRows(ScrollList&) override { return int(sizes.size()); }
    float GetRowSize(ScrollList&, int i) override { return sizes[std::size_t(i)]; }
    ScrollRowView& GetRowView(ScrollList& list, int row, int) override {
        // The list decides whether this is a reused view or a new copy of the template, so
        // everything that depends on the row has to be written here on each bind.
        TestRow& v = list.GetRowView(*templ);
        v.shownRow = row;
        ++v.binds;
        ++bindCalls;
        return v;
    }
};

// A 4 x 6 world-unit viewport centred on the origin: 600 layout units high, its top at y = 3.
struct ScrollListTest : ::testing::Test {
    // Declared before the engine, which is constructed from it; members are built in this order
    // and destroyed in reverse.
    HeadlessBackend backend;
    Engine engine{backend};
    GameObject* listObject = nullptr;
    ScrollList* list = nullptr;
    GameObject* templObject = nullptr;
    Source source;

    ScrollListTest() {
        listObject = &engine.CreateObject("List");
        listObject->AddComponent<LayoutRect>().SetAnchored({0.5f, 0.5f}, {4, 6});
        list = &listObject->AddComponent<ScrollList>();
        templObject = &engine.CreateTemplate("Row");
        TestRow& row = templObject->AddComponent<TestRow>();
        templObject->AddComponent<LayoutElement>();
        templObject->AddComponent<LayoutRect>().SetStretch(0, 0, 0, 0);
        GameObject& button = templObject->CreateChild("Button");
        // The row is 4 units wide from x = -2, so an anchor of 0.9 puts the button's centre at -2
        // + 0.9 x 4 = 1.6. It covers x 1.4 to 1.8, which is why the tests touch buttons at 1.6 and
        // bare rows at -1.
        button.AddComponent<LayoutRect>().SetAnchored({0.9f, 0.5f}, {0.4f, 0.4f});
        button.AddComponent<Button>();
        source.templ = &row;
        list->SetDataSource(&source);
        // One frame with no rows yet. No view has been made from the template at this point, so a
        // test may still change the template before its first Load.
        engine.StepFrames(1, kDt);
    }

    // A factor of 0 places the list at its start and 1 at its end.
    void Load(std::vector<float> sizes, float factor = 0) {
        source.sizes = std::move(sizes);
        list->Reload(factor);
    }
    void Frames(int n) { engine.StepFrames(n, kDt); }

    // Row indices in the order the list keeps its views, including rows bound only because of the
    // look-ahead. ShownPositions leaves those out and gives list positions, which differ from row
    // indices when the list loops.
    std::vector<int> BoundRows() const {
        std::vector<int> out;
        for (ScrollRowView* v : list->rowViews()) out.push_back(v->rowIndex());
        return out;
    }
    std::vector<int> ShownPositions() const {
        std::vector<int> out;
        for (int k = 0; k < list->listRowCount(); ++k)
            if (list->IsShowing(k)) out.push_back(k);
        return out;
    }
    // Both ends are included, and b less than a gives an empty list.
    static std::vector<int> Range(int a, int b) {
        std::vector<int> out;
        for (int i = a; i <= b; ++i) out.push_back(i);
        return out;
    }
    float ViewTop(const ScrollRowView& v) const { return v.gameObject().GetComponent<LayoutRect>()->rect().yMax; }
    // A pointer event at a world position, as the backend would deliver it.
    void event(InputEvent::Type type, Vec2 world) {
        // The list sees an injected event only when the engine runs a frame, so callers follow up
        // with Frames.
        Vec2 px = backend.WorldToPixel(world);
        InputEvent e;
        e.type = type;
        e.x = px.x;
        e.y = px.y;
        backend.InjectEvent(e);
    }

    // Takes a list position, not a row index. With 100-unit rows and no scrolling, position 2
    // spans 200 to 300, so its middle is 250 and its centre lies at 3 - 2.5 = 0.5.
    float RowCentreY(int listPosition) const {
        float mid = (list->GetRowStart(listPosition) + list->GetRowEnd(listPosition)) / 2;
        return 3 - (mid - list->scrollPosition()) / 100;
    }
};

TEST_F(ScrollListTest, RowsBoundAndShownForScrollPositionAndLookAhead) {
    struct Case {
        float position, before, after;
        int firstBound, lastBound, firstShown, lastShown;
    };
    // At 150 the viewport covers 150 to 750, which touches rows 1 to 7. At 400 with 200 of
    // look-ahead the bound span is 200 to 1200, rows 2 to 11, while only 400 to 1000 shows. A row
    // that merely touches the edge does not count: at 0, row 6 starts exactly at 600 and stays
    // unbound.
    const Case cases[] = {
        {0, 0, 0, 0, 5, 0, 5},        {150, 0, 0, 1, 7, 1, 7},         {400, 200, 200, 2, 11, 4, 9},
        {1400, 0, 0, 14, 19, 14, 19}, {1400, 500, 500, 9, 19, 14, 19},
    };
    Load(std::vector<float>(20, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        list->lookAheadBefore = c.before;
        list->lookAheadAfter = c.after;
        list->SetScrollPosition(c.position);
        EXPECT_FLOAT_EQ(list->scrollPosition(), c.position);
        EXPECT_EQ(BoundRows(), Range(c.firstBound, c.lastBound));
        EXPECT_EQ(ShownPositions(), Range(c.firstShown, c.lastShown));
        for (ScrollRowView* v : list->rowViews()) {
            EXPECT_EQ(static_cast<TestRow*>(v)->shownRow, v->rowIndex());
            // Rows bound for the look-ahead keep a view, but its object is inactive until the row
            // really shows.
            EXPECT_EQ(v->gameObject().activeSelf(), list->IsShowing(v->listPosition()));
            EXPECT_NEAR(ViewTop(*v), 3 - (list->GetRowStart(v->listPosition()) - c.position) / 100, 1e-4);
        }
    }
}

TEST_F(ScrollListTest, ViewsLeavingTheRangeAreReusedForRowsEntering) {
    Load(std::vector<float>(50, 100));
    ASSERT_EQ(BoundRows(), Range(0, 5));
    EXPECT_EQ(list->createdViewCount(), 6u);
    ScrollRowView* first = list->GetRowViewForRow(0);
    list->SetScrollPosition(100);
    EXPECT_EQ(BoundRows(), Range(1, 6));
    EXPECT_EQ(list->GetRowViewForRow(6), first);  // the view of row 0 came back for row 6
    EXPECT_EQ(list->createdViewCount(), 6u);

    // A step of 37 does not divide the row height, so the viewport keeps stopping at different
    // offsets within a row.
    for (float p = 0; p <= list->scrollSize(); p += 37) {
        list->SetScrollPosition(p);
        std::set<ScrollRowView*> seen;
        for (ScrollRowView* v : list->rowViews()) {
            // No view may stand for two rows at once.
            EXPECT_TRUE(seen.insert(v).second);
            EXPECT_EQ(static_cast<TestRow*>(v)->shownRow, v->rowIndex());
        }
    }
    // 600 units cover 6 rows of 100 when aligned and touch 7 otherwise.
    EXPECT_LE(list->createdViewCount(), 7u);  // never more than the rows that fit at once
    list->SetScrollPosition(0);
    Frames(3);  // relayout every frame must not rebind rows that stay
    int binds = source.bindCalls;
    Frames(3);
    EXPECT_EQ(source.bindCalls, binds);
}

TEST_F(ScrollListTest, RowStartsEndsAndContentWithSpacingAndPadding) {
    list->spacing = 10;
    list->paddingTop = 20;
    list->paddingBottom = 30;
    Load({100, 300, 50, 200});
    // Spacing lies between rows only, not before the first or after the last. Row 1 starts at 20 +
    // 100 + 10 = 130, and the content ends at 700 + 30 = 730, which leaves 730 - 600 = 130 to
    // scroll.
    const float starts[] = {20, 130, 440, 500}, ends[] = {120, 430, 490, 700};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(list->GetRowStart(k), starts[k]);
        EXPECT_FLOAT_EQ(list->GetRowEnd(k), ends[k]);
    }
    EXPECT_FLOAT_EQ(list->contentSize(), 730);
    EXPECT_FLOAT_EQ(list->visibleSize(), 600);
    EXPECT_FLOAT_EQ(list->scrollSize(), 130);
    list->SetScrollPosition(1e6f);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 130);
    list->SetScrollPosition(-50);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
}

TEST_F(ScrollListTest, ReloadPlacesThePositionAtTheFactor) {
    struct Case {
        float factor, position;
        int firstRow;
    };
    // 20 rows of 100 leave 2000 - 600 = 1400 to scroll, so 0.5 lands on 700, the start of row 7.
    // Factors outside 0 to 1 are clamped, and NaN counts as 0.
    const Case cases[] = {{0, 0, 0},     {0.5f, 700, 7}, {1, 1400, 14},
                          {2, 1400, 14}, {-1, 0, 0},     {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Load(std::vector<float>(20, 100), c.factor);
        EXPECT_FLOAT_EQ(list->scrollPosition(), c.position);
        ASSERT_FALSE(list->rowViews().empty());
        EXPECT_EQ(list->rowViews().front()->rowIndex(), c.firstRow);
    }
    // Fewer rows than fit: nothing to scroll, whatever the factor.
    Load({100, 100}, 1);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    EXPECT_EQ(BoundRows(), Range(0, 1));
    Load({}, 0.5f);
    EXPECT_TRUE(list->rowViews().empty());
    // With no rows left, all views ever created are back in the pool rather than destroyed.
    EXPECT_EQ(list->pooledViewCount(), list->createdViewCount());
}

TEST_F(ScrollListTest, RefreshReachesTheBoundViewsWithoutRebinding) {
    Load(std::vector<float>(20, 100));
    list->SetScrollPosition(250);
    int binds = source.bindCalls;
    list->RefreshActiveRowViews();
    EXPECT_EQ(source.bindCalls, binds);
    int refreshed = 0;
    for (ScrollRowView* v : list->rowViews()) {
        EXPECT_EQ(static_cast<TestRow*>(v)->refreshes, 1);
        ++refreshed;
    }
    // 250 to 850 touches rows 2 to 8.
    EXPECT_EQ(refreshed, 7);
}

TEST_F(ScrollListTest, AnimatedJumpEndsExactlyAtTheTarget) {
    list->spacing = 10;
    struct Case {
        int row;
        float scrollerOffset, rowOffset;
        bool useSpacing;
        float target;
    };
    // Row 7 starts at 7 x 110 = 770, and useSpacing stops 10 earlier so that the gap above it
    // shows too. Offsets of 0.5 put the middle of the row on the middle of the viewport: 770 + 50
    // - 300 = 520. Row 19 would start at 2090 but is held at 2190 - 600 = 1590, and row 0 with
    // spacing is held at 0 instead of -10.
    const Case cases[] = {
        {7, 0, 0, false, 770},
        {7, 0, 0, true, 760},
        {7, 0.5f, 0.5f, false, 770 + 50 - 300},
        {19, 0, 0, false, 20 * 110 - 10 - 600},  // kept inside the scrollable range
        {0, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Starts at a quarter of the 1590 units, 397.5, so row 0 is a jump backwards and the other
        // cases go forwards.
        Load(std::vector<float>(20, 100), 0.25f);
        const float from = list->scrollPosition();
        int done = 0;
        list->JumpToRow(c.row, c.scrollerOffset, c.rowOffset, c.useSpacing, Ease::InOutSine, 0.25,
                        LoopJumpDirection::Closest, [&] { ++done; });
        EXPECT_TRUE(list->isJumping());
        float last = from;
        for (int f = 0; f < 17; ++f) {  // 0.25 s is 15 frames, and the tween waits for one
            // The position may never turn back on its way, in whichever direction the target lies.
            Frames(1);
            float p = list->scrollPosition();
            EXPECT_TRUE(c.target >= from ? p >= last : p <= last) << "frame " << f;
            last = p;
        }
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(list->isJumping());
        EXPECT_FLOAT_EQ(list->scrollPosition(), c.target);
        // Further frames must neither move the list nor run the callback again.
        Frames(30);
        EXPECT_FLOAT_EQ(list->scrollPosition(), c.target);
        EXPECT_EQ(done, 1);
    }
    EXPECT_FLOAT_EQ(list->JumpTarget(7, 0, 0, false), list->GetRowStart(7));
}

TEST_F(ScrollListTest, JumpWithoutDurationIsImmediateAndADragCancelsAJump) {
    Load(std::vector<float>(20, 100));
    int done = 0;
    list->JumpToRow(5, 0, 0, false, Ease::Linear, 0, LoopJumpDirection::Closest, [&] { ++done; });
    // Without a duration the callback has already run when JumpToRow returns; no frame is needed.
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 500);
    EXPECT_EQ(list->rowViews().front()->rowIndex(), 5);

    list->JumpToRow(12, 0, 0, false, Ease::Linear, 1, LoopJumpDirection::Closest, [&] { ++done; });
    Frames(10);
    float p = list->scrollPosition();
    EXPECT_GT(p, 500);
    // Pressing the list is enough to stop the jump. The callback of a cancelled jump never runs,
    // so done stays at 1 below.
    ASSERT_TRUE(list->OnPointerDown({0, 0}));
    EXPECT_FALSE(list->isJumping());
    list->OnPointerUp({0, 0});
    Frames(90);
    EXPECT_FLOAT_EQ(list->scrollPosition(), p);
    EXPECT_EQ(done, 1);
}

TEST_F(ScrollListTest, EndSpacerAddsRoomButNeverNegativeHeight) {
    Load(std::vector<float>(10, 100));
    ScrollSpacer& spacer = list->endSpacer();
    EXPECT_FLOAT_EQ(list->contentSize(), 1000);
    spacer.SetMinHeight(200);
    EXPECT_FLOAT_EQ(list->contentSize(), 1200);
    EXPECT_FLOAT_EQ(list->scrollSize(), 600);
    // The spacer lays out as 0 high but still remembers the negative figure, which the growth loop
    // below depends on when it subtracts from minHeight().
    spacer.SetMinHeight(-370);
    EXPECT_FLOAT_EQ(spacer.height(), 0);
    EXPECT_FLOAT_EQ(list->contentSize(), 1000);
    EXPECT_FLOAT_EQ(list->scrollSize(), 400);
    spacer.SetMinHeight(300);
    spacer.SetActive(false);
    EXPECT_FLOAT_EQ(list->contentSize(), 1000);
    spacer.SetActive(true);
    EXPECT_FLOAT_EQ(list->contentSize(), 1300);

    // A row growing while the spacer shrinks by the same amount keeps the content steady,
    // even when the spacer's own figure goes below zero on the way.
    spacer.SetMinHeight(100);
    LayoutElement* element = list->GetRowViewForRow(1)->gameObject().GetComponent<LayoutElement>();
    // The spacer starts at 100 and loses what the row gains. Up to h = 200 the content stays at
    // 1100. Beyond that the spacer is laid out at 0 while its figure falls on to -290 at h = 490,
    // so the content grows with the row.
    for (float h = 100; h <= 490; h += 30) {
        float delta = h - element->minHeight();
        element->SetMinHeight(h);
        spacer.SetMinHeight(spacer.minHeight() - delta);
        EXPECT_GE(list->contentSize(), 1000 + (h - 100));
    }
}

TEST_F(ScrollListTest, ResizingARowMovesTheRowsBelowAtOnce) {
    Load(std::vector<float>(10, 100));
    ScrollRowView* row2 = list->GetRowViewForRow(2);
    float before = ViewTop(*row2);
    list->GetRowViewForRow(1)->gameObject().GetComponent<LayoutElement>()->SetMinHeight(250);
    // The row above grew by 150 units, so this one moves down by 1.5 world units without a frame
    // in between.
    EXPECT_NEAR(ViewTop(*row2), before - 1.5f, 1e-4);
    EXPECT_FLOAT_EQ(list->contentSize(), 1150);
    EXPECT_FLOAT_EQ(list->GetRowStart(2), 200);  // positions stay those of the last reload
    // A reload takes the heights from the data source again, where row 1 is still 100, so the
    // resize is gone.
    list->Reload(0);
    EXPECT_NEAR(ViewTop(*list->GetRowViewForRow(2)), before, 1e-4);
}

TEST_F(ScrollListTest, ReloadWithNewHeightsCanKeepARowInPlace) {
    // What a table does when a row expands: reload, then put the row back where it was.
    Load(std::vector<float>(20, 100));
    list->SetScrollPosition(430);
    // b - s is how far row 8 lies below the top of the viewport: 800 - 430 = 370. Keeping that
    // distance after the reload keeps the row where it was on screen.
    const float b = list->GetRowStart(8), s = list->scrollPosition();
    const float topBefore = ViewTop(*list->GetRowViewForRow(8));
    source.sizes[3] = 490;
    source.sizes[8] = 300;
    // Reload(0) puts the list at the start for a moment; loop jumps stay off until the wanted
    // position is set.
    list->suspendLoopJumps = true;
    list->Reload(0);
    const float a = list->GetRowStart(8);
    list->SetScrollPosition(a - (b - s));
    list->suspendLoopJumps = false;
    // Row 3 grew by 390 above row 8, whose start moves from 800 to 1190, and 1190 - 370 = 820. Row
    // 8's own growth does not matter, since it lies below its start.
    EXPECT_FLOAT_EQ(list->scrollPosition(), 430 + 390);
    EXPECT_NEAR(ViewTop(*list->GetRowViewForRow(8)), topBefore, 1e-4);
}

TEST_F(ScrollListTest, TapGoesToTheRowUnlessOnAButtonOrADrag) {
    Load(std::vector<float>(20, 100));
    auto* row2 = static_cast<TestRow*>(list->GetRowViewForRow(2));
    Vec2 onRow{-1, RowCentreY(2)}, onButton{1.6f, RowCentreY(2)};
    ASSERT_TRUE(list->OnPointerDown(onRow));
    list->OnPointerUp(onRow);
    EXPECT_EQ(row2->taps, 1);

    ASSERT_TRUE(list->OnPointerDown(onButton));
    list->OnPointerUp(onButton);
    EXPECT_EQ(row2->taps, 1);

    EXPECT_FALSE(list->OnPointerDown({3, 0}));  // outside the viewport
    list->OnPointerUp({3, 0});

    ASSERT_TRUE(list->OnPointerDown({-1, 0.5f}));
    list->OnPointerMove({-1, 0.55f});  // under the threshold: still a press
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    // The move that starts the drag does not scroll. Only the distance after it counts, so going
    // from 1.0 to 2.0 gives exactly 100 units.
    list->OnPointerMove({-1, 1.0f});  // the drag starts here
    list->OnPointerMove({-1, 2.0f});
    EXPECT_TRUE(list->isDragging());
    EXPECT_FLOAT_EQ(list->scrollPosition(), 100);
    list->OnPointerUp({-1, 2.0f});
    EXPECT_EQ(row2->taps, 1);
    // Row 2 has the one tap from the start of the test; the end of the drag gave no row another.
    for (ScrollRowView* v : list->rowViews()) EXPECT_EQ(static_cast<TestRow*>(v)->taps, v == row2 ? 1 : 0);
}

// Drags by `perFrame` world units each frame for `frames` frames, one frame apart, then lets go.
struct Fling {
    ScrollList* list;
    Engine* engine;
    // A failed ASSERT returns from this operator only, and the calling test goes on.
    void operator()(float startY, float perFrame, int frames) {
        Vec2 p{-1, startY};
        ASSERT_TRUE(list->OnPointerDown(p));
        // This step only starts the drag, so the list moves by perFrame x frames and nothing more.
        p.y += perFrame > 0 ? 0.2f : -0.2f;  // past the threshold
        list->OnPointerMove(p);
        for (int i = 0; i < frames; ++i) {
            // A frame passes before each move so that the list can measure a speed: 0.2 world
            // units a frame is 20 x 60 = 1200 layout units per second.
            engine->StepFrames(1, kDt);
            p.y += perFrame;
            list->OnPointerMove(p);
        }
        // Lifted in the same frame as the last move, so the speed has had no time to fade.
        list->OnPointerUp(p);
    }
};

TEST_F(ScrollListTest, FlingGlidesDeceleratesAndStops) {
    Load(std::vector<float>(200, 100));
    Fling{list, &engine}(-2, 0.2f, 6);  // 20 units a frame: 1200 units per second
    const float released = list->scrollPosition();
    EXPECT_NEAR(released, 6 * 20, 1e-3);
    EXPECT_NEAR(list->velocity(), 1200, 1);
    float last = released, lastVelocity = list->velocity();
    int frames = 0;
    // The frame limit keeps a glide that never stops from hanging the test.
    while (list->velocity() != 0 && frames < 600) {
        Frames(1);
        ++frames;
        EXPECT_GE(list->scrollPosition(), last);
        EXPECT_LE(list->velocity(), lastVelocity);
        last = list->scrollPosition();
        lastVelocity = list->velocity();
    }
    EXPECT_EQ(list->velocity(), 0);
    EXPECT_LT(frames, 600);
    // An exponential glide covers v / ln(1 / rate): 1200 / 2.0 units.
    EXPECT_NEAR(list->scrollPosition() - released, 1200 / -std::log(0.135f), 5);
    float settled = list->scrollPosition();
    Frames(30);
    EXPECT_FLOAT_EQ(list->scrollPosition(), settled);
}

TEST_F(ScrollListTest, FlingPastTheEndSettlesInBounds) {
    for (bool elastic : {true, false}) {
        SCOPED_TRACE(elastic);
        list->elastic = elastic;
        Load(std::vector<float>(10, 100), 0.5f);  // scrollable range 0..400
        // It starts at 200 and drags 4 x 50 = 200 units, so the finger lifts right at the end,
        // 400, and the remaining speed carries the list beyond it.
        Fling{list, &engine}(-2, 0.5f, 4);        // 3000 units per second towards the end
        float highest = list->scrollPosition();
        for (int f = 0; f < 300; ++f) {
            Frames(1);
            highest = std::max(highest, list->scrollPosition());
            if (!elastic) {
                EXPECT_LE(list->scrollPosition(), 400);
            }
            EXPECT_GE(list->scrollPosition(), 0);
        }
        if (elastic) {
            EXPECT_GT(highest, 400);  // it runs past the end and springs back
            EXPECT_LT(highest, 1000);
        }
        EXPECT_FLOAT_EQ(list->scrollPosition(), 400);
        EXPECT_EQ(list->velocity(), 0);
        EXPECT_FALSE(list->isMoving());
    }
}

TEST_F(ScrollListTest, DragPastTheStartStretchesAndSpringsBack) {
    Load(std::vector<float>(10, 100));
    ASSERT_TRUE(list->OnPointerDown({-1, 0}));
    list->OnPointerMove({-1, -0.2f});
    // The finger moves 3 world units down from where the drag began, and the list was already at
    // 0, so all of it is overscroll.
    list->OnPointerMove({-1, -3.2f});  // 300 units past the start
    EXPECT_LT(list->scrollPosition(), 0);
    EXPECT_GT(list->scrollPosition(), -300);  // rubber band: less than the finger
    Frames(20);                               // held: no spring while the finger is down
    EXPECT_LT(list->scrollPosition(), 0);
    list->OnPointerUp({-1, -3.2f});
    Frames(120);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    EXPECT_FALSE(list->isMoving());
}

TEST_F(ScrollListTest, WheelGlidesOneStepAndStopsAtTheEnds) {
    Load(std::vector<float>(50, 100));
    // x = 5 is outside the viewport, whose half width is 2, so the list does not take the wheel.
    EXPECT_FALSE(list->OnWheel(Vec2{5, 0}, -1));
    EXPECT_TRUE(list->OnWheel(Vec2{0, 0}, -1));  // towards the user: further down the list
    Frames(240);
    EXPECT_NEAR(list->scrollPosition(), list->wheelStep, 3);
    EXPECT_EQ(list->velocity(), 0);

    list->SetScrollPosition(0);
    list->OnWheel(3);  // away from the user at the start: nothing to go to
    for (int f = 0; f < 60; ++f) {
        Frames(1);
        EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    }
    list->SetScrollPosition(list->scrollSize() - 50);
    // Only 50 units are left while five steps are asked for, and unlike a fling the wheel may not
    // overshoot even for a frame.
    list->OnWheel(-5);
    for (int f = 0; f < 240; ++f) {
        Frames(1);
        EXPECT_LE(list->scrollPosition(), list->scrollSize());
    }
    EXPECT_FLOAT_EQ(list->scrollPosition(), list->scrollSize());
}

TEST_F(ScrollListTest, FollowsTheEnginePointer) {
    Load(std::vector<float>(50, 100));
    event(InputEvent::Type::PointerDown, {-1, -2});
    Frames(1);
    for (int i = 1; i <= 10; ++i) {
        event(InputEvent::Type::PointerMove, {-1, -2 + 0.3f * float(i)});
        Frames(1);
    }
    EXPECT_TRUE(list->isDragging());
    // The finger travels 3 world units in all, 300 layout units, less the 30 that started the
    // drag.
    EXPECT_NEAR(list->scrollPosition(), 270, 2);  // the first 0.3 units start the drag
    event(InputEvent::Type::PointerUp, {-1, 1});
    Frames(1);
    EXPECT_FALSE(list->isDragging());
    EXPECT_GT(list->velocity(), 0);

    // A tap with the list at rest reaches the row under it.
    list->StopMovement();
    Frames(1);
    int row = list->rowViews()[2]->rowIndex();
    Vec2 at{-1, RowCentreY(list->rowViews()[2]->listPosition())};
    event(InputEvent::Type::PointerDown, at);
    event(InputEvent::Type::PointerUp, at);
    Frames(1);
    EXPECT_EQ(static_cast<TestRow*>(list->GetRowViewForRow(row))->taps, 1);

    // The wheel over the list scrolls it; elsewhere it does not.
    list->SetScrollPosition(0);
    // The wheel event is given no position of its own; the pointer's last move decides whether the
    // list gets it.
    event(InputEvent::Type::PointerMove, {5, 0});
    InputEvent wheel;
    wheel.type = InputEvent::Type::Wheel;
    wheel.wheelY = -1;
    backend.InjectEvent(wheel);
    Frames(120);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 0);
    event(InputEvent::Type::PointerMove, {0, 0});
    backend.InjectEvent(wheel);
    Frames(240);
    EXPECT_NEAR(list->scrollPosition(), list->wheelStep, 3);
}

TEST_F(ScrollListTest, ADragStartedOnARowButtonDoesNotPressIt) {
    Load(std::vector<float>(50, 100));
    int clicks = 0;
    for (ScrollRowView* v : list->rowViews())
        v->gameObject().GetComponentInChildren<Button>()->onClick += [&] { ++clicks; };
    Vec2 onButton{1.6f, RowCentreY(2)};
    event(InputEvent::Type::PointerDown, onButton);
    event(InputEvent::Type::PointerUp, onButton);
    Frames(1);
    EXPECT_EQ(clicks, 1);  // a plain tap on a button is the button's

    // The finger rides along with the button, so it is still over it when lifted.
    event(InputEvent::Type::PointerDown, onButton);
    Frames(1);
    for (int i = 0; i <= 4; ++i) {  // just past the threshold, then on by a quarter a frame
        // The first move is 0.13 above the press and only starts the drag. Four more of 0.25
        // scroll by 100 units, which lifts the button's centre from 0.5 to 1.5. The finger ends at
        // 1.63, still inside the button's 1.3 to 1.7.
        event(InputEvent::Type::PointerMove, {onButton.x, onButton.y + 0.13f + 0.25f * float(i)});
        Frames(1);
    }
    ASSERT_TRUE(list->isDragging());
    EXPECT_NEAR(list->scrollPosition(), 100, 2);
    event(InputEvent::Type::PointerUp, {onButton.x, onButton.y + 1.13f});
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // Whatever the drag did to keep the button from being pressed must be undone once the finger
    // is up.
    for (ScrollRowView* v : list->rowViews())
        EXPECT_TRUE(v->gameObject().GetComponentInChildren<Button>(true)->interactable);
}

TEST_F(ScrollListTest, LoopingWrapsUnlessJumpsAreSuspended) {
    list->loop = true;
    Load(std::vector<float>(10, 100));  // one copy: 1000 units, longer than the 600 in view
    // The rows are laid out three times and the list starts at the middle copy, which leaves a
    // full copy to scroll through on either side.
    EXPECT_EQ(list->listRowCount(), 30);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 1000);
    EXPECT_FLOAT_EQ(list->normalizedScrollPosition(), 0);
    EXPECT_EQ(list->rowViews().front()->rowIndex(), 0);

    list->SetScrollPosition(400);  // in the first copy: moved to the same place in the middle one
    EXPECT_FLOAT_EQ(list->scrollPosition(), 1400);
    EXPECT_EQ(list->rowViews().front()->rowIndex(), 4);
    EXPECT_EQ(list->rowViews().front()->listPosition(), 14);

    // Suspended, the list stays in the first copy, which it would otherwise leave at once for the
    // middle one.
    list->suspendLoopJumps = true;
    list->SetScrollPosition(400);
    EXPECT_FLOAT_EQ(list->scrollPosition(), 400);
    list->suspendLoopJumps = false;
    list->SetScrollPosition(1400);

    // The closest way to row 8 from row 4 is down, through the next copy's start.
    list->JumpToRow(8, 0, 0, false, Ease::Linear, 0.2);
    float last = list->scrollPosition();
    for (int f = 0; f < 14; ++f) {
        Frames(1);
        // Once the jump ends, the position wraps from 1800 to 800, so it is compared only while
        // the jump is running.
        if (list->isJumping()) {
            EXPECT_GE(list->scrollPosition(), last);
            last = list->scrollPosition();
        }
    }
    EXPECT_LE(last, 1800);
    EXPECT_EQ(list->rowViews().empty(), false);
    EXPECT_EQ(ShownPositions().empty(), false);
    EXPECT_EQ(list->GetRowViewAtListPosition(ShownPositions().front())->rowIndex(), 8);
    // At rest the position stays within half a copy of the middle one's edges: from 500 up to, but
    // not including, 1500.
    EXPECT_GE(list->scrollPosition(), 500);
    EXPECT_LT(list->scrollPosition(), 1500);

    // Dragging keeps going round.
    ASSERT_TRUE(list->OnPointerDown({-1, -2}));
    list->OnPointerMove({-1, -1.8f});
    // 40 moves of 0.5 world units scroll 2000 units, twice round the whole list.
    for (int i = 1; i <= 40; ++i) list->OnPointerMove({-1, -1.8f + 0.5f * float(i)});
    list->OnPointerUp({-1, 18.2f});
    EXPECT_GE(list->scrollPosition(), 500);
    EXPECT_LT(list->scrollPosition(), 1500);
    // The position modulo one copy's 1000 units, divided by the row height, gives the first row in
    // view: 800 means row 8.
    EXPECT_EQ(list->GetRowViewAtListPosition(ShownPositions().front())->rowIndex(),
              int(std::fmod(list->scrollPosition(), 1000.0f) / 100));
}

// Rows half inside the viewport are cut at its edge: their pictures carry the viewport as their
// clip rectangle, and their buttons take no touch outside it.
TEST_F(ScrollListTest, RowsAreClippedToTheViewportInDrawingAndTouch) {
    // Added before the first Load, so every row view is made with the picture.
    templObject->FindChild("Button")->AddComponent<Image>().image = "row.svg";
    GameObject& outside = engine.CreateObject("Outside");
    outside.AddComponent<Sprite>().image = "free.svg";
    Load(std::vector<float>(20, 100));
    list->SetScrollPosition(60);  // row 6 spans y -2.4 .. -3.4, its button -2.7 .. -3.1
    int clicks = 0;
    ScrollRowView* edgeRow = list->GetRowViewAtListPosition(6);
    ASSERT_NE(edgeRow, nullptr);
    ASSERT_TRUE(list->IsShowing(6));
    edgeRow->gameObject().GetComponentInChildren<Button>()->onClick += [&] { ++clicks; };
    auto tap = [&](Vec2 world) {
        // Press and release go in together and are handled by the same frame.
        for (auto type : {InputEvent::Type::PointerDown, InputEvent::Type::PointerUp}) event(type, world);
        Frames(1);
    };
    auto clipsOf = [&](const char* image) {
        // The pointers lead into the engine's draw list, so they are fetched anew after a frame
        // instead of being kept.
        std::vector<const DrawItem*> out;
        for (std::size_t i = 0; i < engine.drawCount(); ++i)
            if (engine.drawList()[i].image == image) out.push_back(&engine.drawList()[i]);
        return out;
    };

    Frames(1);
    const auto rows = clipsOf("row.svg");
    ASSERT_EQ(rows.size(), 7u);  // rows 0 to 6 show
    for (const DrawItem* d : rows) {
        EXPECT_TRUE(d->clip);
        EXPECT_FLOAT_EQ(d->clipXMin, -2);
        EXPECT_FLOAT_EQ(d->clipXMax, 2);
        EXPECT_FLOAT_EQ(d->clipYMin, -3);
        EXPECT_FLOAT_EQ(d->clipYMax, 3);
    }
    ASSERT_EQ(clipsOf("free.svg").size(), 1u);
    EXPECT_FALSE(clipsOf("free.svg")[0]->clip);

    const float buttonX = 1.6f;
    // y = -3.05 is on the button but below the viewport's edge at -3, while -2.8 is on the part
    // that shows.
    tap({buttonX, -3.05f});
    EXPECT_EQ(clicks, 0) << "the part of the button outside the viewport is not there";
    tap({buttonX, -2.8f});
    EXPECT_EQ(clicks, 1);

    // The clip follows the viewport as the list moves.
    listObject->transform().SetPosition(Vec3{0, 1, 0});
    Frames(1);
    for (const DrawItem* d : clipsOf("row.svg")) EXPECT_FLOAT_EQ(d->clipYMax, 4);

    // Switched off, nothing is clipped any more (the reused draw slots forget it too).
    listObject->transform().SetPosition(Vec3{0, 0, 0});
    list->clipsContent = false;
    Frames(1);
    for (const DrawItem* d : clipsOf("row.svg")) EXPECT_FALSE(d->clip);
    // The same point that missed before now hits, so touch follows the clip setting as drawing
    // does.
    tap({buttonX, -3.05f});
    EXPECT_EQ(clicks, 2);
}

TEST_F(ScrollListTest, DestroyedViewsAreReplaced) {
    Load(std::vector<float>(20, 100));
    ScrollRowView* v = list->GetRowViewForRow(3);
    engine.Destroy(v->gameObject());
    // The frames let the engine carry out the destruction and the list notice it and bind a new
    // view for row 3.
    Frames(2);
    ASSERT_NE(list->GetRowViewForRow(3), nullptr);
    EXPECT_NE(list->GetRowViewForRow(3)->gameObject().isDestroyed(), true);
    EXPECT_EQ(BoundRows(), Range(0, 5));
}

}  // namespace
}  // namespace puffkin

namespace puffkin {
namespace {

// The way a level table grows a row: reload with the new height, keep the row in place, let the
// end spacer take up the growth while the row's height is animated, then bring the row into view.
TEST_F(ScrollListTest, AnimatedRowGrowthKeepsContentSteadyAndEndsOnTheRow) {
    Load(std::vector<float>(20, 120));
    const float b = list->GetRowStart(3), s = list->scrollPosition();
    source.sizes[3] = 490;
    list->suspendLoopJumps = true;
    list->Reload(0);
    // Only rows above row 3 could move its start, and none changed, so this comes to 360 - (360 -
    // 0) = 0.
    list->SetScrollPosition(list->GetRowStart(3) - (b - s));
    list->suspendLoopJumps = false;
    ScrollSpacer& spacer = list->endSpacer();
    const bool savedActive = spacer.activeSelf();
    const float savedSize = spacer.minHeight();
    // The reload counted row 3 at 490. It is set back to 120 below, so the spacer takes the
    // missing 370 and the content stays at 19 x 120 + 490 = 2770.
    spacer.SetMinHeight(spacer.minHeight() + 370);
    spacer.SetActive(true);

    ScrollRowView* view = list->GetRowViewForRow(3);
    LayoutElement* element = view->gameObject().GetComponent<LayoutElement>();
    element->SetMinHeight(120);
    const float content = list->contentSize();
    const float top = ViewTop(*view);
    float previous = 120;
    bool finished = false;
    engine.Tweens()
        .Value(&view->gameObject(), 120.0f, 490.0f, 0.5,
               [&](float h) {
                   // The spacer gives up exactly what the row gained since the last call, so row
                   // and spacer add up to 490 beyond the saved figure. Both change within one
                   // call, so no frame shows one without the other.
                   float delta = h - previous;
                   previous = h;
                   element->SetMinHeight(h);
                   spacer.SetMinHeight(spacer.minHeight() - delta);
               })
        .SetEase(Ease::InOutSine)
        .OnComplete([&] { finished = true; });
    // 0.5 s is 30 frames; the rest is slack, and the loop ends as soon as the tween reports
    // completion.
    for (int f = 0; f < 40 && !finished; ++f) {
        Frames(1);
        EXPECT_NEAR(list->contentSize(), content, 0.01f);
        EXPECT_NEAR(ViewTop(*view), top, 1e-4);
    }
    ASSERT_TRUE(finished);
    spacer.SetActive(savedActive);
    // The animation has already used up the extra 370, so restoring the saved figure does not make
    // the content jump.
    spacer.SetMinHeight(savedSize);
    EXPECT_FLOAT_EQ(list->contentSize(), 19 * 120 + 490);

    const float e = list->GetRowEnd(view->listPosition());
    // The grown row ends at 360 + 490 = 850, below the 600 units in view, which is why it has to
    // be brought up.
    ASSERT_GT(e - list->scrollPosition(), list->visibleSize());
    list->JumpToRow(3, 0, 0, true, Ease::OutSine, 0.25);
    Frames(20);
    EXPECT_FLOAT_EQ(list->scrollPosition(), list->GetRowStart(3));
    EXPECT_NEAR(ViewTop(*list->GetRowViewForRow(3)), 3, 1e-4);

    // Shrinking back: the spacer's figure goes below zero but it never lays out negative.
    source.sizes[3] = 120;
    list->Reload(0);
    list->SetScrollPosition(list->GetRowStart(3));
    // The reload counts row 3 at 120, but it is shown at 490 first. The spacer's figure starts at
    // -370 and rises as the row shrinks, reaching 0 just when the row is back at 120.
    spacer.SetMinHeight(spacer.minHeight() - 370);
    // Fetched again because a reload may give the row a different view.
    view = list->GetRowViewForRow(3);
    element = view->gameObject().GetComponent<LayoutElement>();
    element->SetMinHeight(490);
    previous = 490;
    finished = false;
    engine.Tweens()
        .Value(&view->gameObject(), 490.0f, 120.0f, 0.25,
               [&](float h) {
                   float delta = h - previous;
                   previous = h;
                   element->SetMinHeight(h);
                   spacer.SetMinHeight(spacer.minHeight() - delta);
               })
        .OnComplete([&] { finished = true; });
    float lastContent = list->contentSize();
    for (int f = 0; f < 30 && !finished; ++f) {
        Frames(1);
        EXPECT_GE(spacer.height(), 0);
        // The spacer adds nothing while its figure is negative, so the content falls with the row
        // from 2770 to 2400 and never below.
        EXPECT_GE(list->contentSize(), 20 * 120);
        EXPECT_LE(list->contentSize(), lastContent);
        lastContent = list->contentSize();
    }
    ASSERT_TRUE(finished);
    EXPECT_FLOAT_EQ(list->contentSize(), 20 * 120);
    EXPECT_FLOAT_EQ(spacer.minHeight(), 0);
}

}  // namespace
}  // namespace puffkin
