/*
 * Shows how a run ended by fitting a chart, three figures and a practice button around what is
 * already on the screen. Show stores the outcome and places the parts, then fills them at once, or
 * leaves that to Update while the recorder is still recording. Place collects the rectangles of
 * banner, buttons and fish, PlaceFor turns them into a box for the chart, and Place lays out the
 * figures and the practice button from there. Fill works out where practice would start, and
 * OnPractice hands that number to the game. A rectangle of four zeros stands for something that is
 * not there.
 */
#include "screens/UIRunResult.h"

#include <algorithm>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Widgets.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UIRunChart.h"
#include "screens/UISuccess.h"

namespace puffkin {

namespace {
// These lengths are in world units, like the screen rectangle that Place works from.
constexpr float kMargin = 0.3f;
constexpr float kBesideMinWidth = 4.5f, kBesideMaxWidth = 6.5f;
constexpr float kBesideMinHeight = 2.4f;
constexpr float kStackMinHeight = 1.0f, kStackMaxWidth = 9.0f;
constexpr float kLabelsHeight = 0.32f;
constexpr Vec2 kPracticeSize{4.6f, 0.9f};

void SetActive(Component* c, bool on) {
    if (c) c->gameObject().SetActive(on);
}

// Both comparisons are strict, so a rectangle without width or without height counts as empty.
bool Valid(const Rect& r) { return r.xMax > r.xMin && r.yMax > r.yMin; }

// An empty side is dropped, not merged: zeros joined with a box from x 5 to 7 would otherwise
// stretch it to 0 to 7.
Rect Join(const Rect& a, const Rect& b) {
    if (!Valid(a)) return b;
    if (!Valid(b)) return a;
    return {std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax)};
}

// Everything a subtree draws, shown now or later (stars that pop in).
Rect BoundsOf(const GameObject* o) {
    // Starts empty so that Join replaces it with the first picture found; a null object, or a
    // subtree that draws nothing, returns it as it is.
    Rect r{0, 0, 0, 0};
    if (!o) return r;
    for (const auto& c : o->components())
        if (const auto* pic = dynamic_cast<const Renderer*>(c.get())) r = Join(r, pic->bounds());
    for (const auto& child : o->children()) r = Join(r, BoundsOf(child.get()));
    return r;
}

// Rectangles that merely share an edge do not overlap, and an empty one overlaps nothing.
bool Overlaps(const Rect& a, const Rect& b) {
    return Valid(a) && Valid(b) && a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;
}
}  // namespace

void UIRunResult::Inject(Container& c) {
    c.Require(_game, *this);
    c.Require(_recorder, *this);
    c.Require(_ui, *this);
}

void UIRunResult::Start() {
    // The connected() test keeps a repeated Start from subscribing twice, which would run
    // OnPractice twice for one click.
    if (_practiceButton && !_run.practiceClick.connected())
        _run.practiceClick = _practiceButton->onClick.Subscribe([this] { OnPractice(); });
}

// The click handler captures this, so it must not outlive the component.
void UIRunResult::OnDestroy() { _run.practiceClick.Disconnect(); }

// The result depends on the arguments alone. Both sides of the column are tried first, and the
// strip between banner and buttons is the fallback, so a placement always comes back.
UIRunResult::Placement UIRunResult::PlaceFor(const Rect& screen, const Rect& banner, const Rect& buttons,
                                             const Rect& avatar, float besideFooter) {
    Placement p;
    const Rect column = Join(banner, buttons);
    const float top = std::min(column.yMax, screen.yMax - kMargin);
    const float bottom = std::max(column.yMin, screen.yMin + kMargin);
    // Beside the banner's column, on the side away from the fish when both would do.
    auto beside = [&](float xMin, float xMax) -> bool {
        const float width = std::min(kBesideMaxWidth, xMax - xMin);
        // The footer counts towards the height: with one of 1.343 the box wants 4.043 and is
        // refused below 3.743.
        const float height = std::min(2.7f + besideFooter, top - bottom);
        if (width < kBesideMinWidth || height < kBesideMinHeight + besideFooter) return false;
        // A strip that starts left of the column is the left one; there the chart keeps to the
        // right end, so on either side it sits next to the column.
        const float x = xMin < column.xMin ? xMax - width / 2 : xMin + width / 2;
        const Rect r = Rect::FromCenterSize({x, top - height / 2}, {width, height});
        if (Overlaps(r, avatar)) return false;
        p.beside = true;
        // The overlap test used the box with its footer; the result leaves the footer out but
        // keeps the same top edge.
        p.size = {width, height - besideFooter};
        p.center = {x, top - p.size.y / 2};
        return true;
    };
    // Without a visible fish this is false, and the left side is tried first.
    const bool fishLeft = Valid(avatar) && avatar.center().x < column.center().x;
    const float rightMin = column.xMax + kMargin, rightMax = screen.xMax - kMargin;
    const float leftMin = screen.xMin + kMargin, leftMax = column.xMin - kMargin;
    if (Valid(column)) {
        // A refused side leaves p untouched, so the second try and the fallback start from
        // defaults. With a column from -3.4 to 3.4, a side fits only if the screen reaches at
        // least 8.5 that way.
        if (fishLeft ? beside(rightMin, rightMax) || beside(leftMin, leftMax)
                     : beside(leftMin, leftMax) || beside(rightMin, rightMax))
            return p;
    }
    // Between the banner and its buttons, across the screen but clear of the fish.
    float xMin = screen.xMin + kMargin, xMax = screen.xMax - kMargin;
    // A banner ending at 1.0 and buttons starting at -1.15 give 0.9 and -1.0, which leaves 1.48
    // for the chart once the labels are taken off.
    const float yTop = (Valid(banner) ? banner.yMin : 1.5f) - 0.1f;
    const float yBottom = (Valid(buttons) ? buttons.yMax : -1.1f) + 0.15f;
    // The strip is cut on the fish's side only, and the chart keeps to what remains.
    if (Overlaps(Rect{xMin, yBottom, xMax, yTop}, avatar)) {
        if (avatar.center().x < (xMin + xMax) / 2) xMin = std::max(xMin, avatar.xMax + 0.1f);
        else xMax = std::min(xMax, avatar.xMin - 0.1f);
    }
    const float width = std::min(kStackMaxWidth, xMax - xMin);
    // The chart lines up with the column unless that would push it over an end of the strip.
    const float centerX = std::clamp(Valid(column) ? column.center().x : 0.0f, xMin + width / 2, xMax - width / 2);
    p.size = {width, std::max(kStackMinHeight, yTop - yBottom - kLabelsHeight - 0.1f)};
    p.center = {centerX, yTop - p.size.y / 2};
    return p;
}

void UIRunResult::Place() {
    if (!_chart) return;
    const Rect screen = ScreenService::ScreenRectWorld();
    Rect banner{0, 0, 0, 0}, buttons{0, 0, 0, 0}, avatar{0, 0, 0, 0};
    if (_run.won && _ui->successText()) banner = BoundsOf(&_ui->successText()->gameObject());
    else if (!_run.won && _ui->failText()) banner = BoundsOf(&_ui->failText()->gameObject());
    if (UIInGame* g = _ui->inGame()) {
        for (const Button* b : {g->replayButton(), g->quitButton()})
            if (b) buttons = Join(buttons, b->HitRect());
    }
    // A hidden fish keeps the zero rectangle and so blocks nothing.
    if (_game->puffkin() && _game->puffkin()->gameObject().activeInHierarchy())
        avatar = BoundsOf(&_game->puffkin()->gameObject());
    // The defaults give PlaceFor a valid column even when no bounds were found.
    if (!Valid(banner)) banner = Rect::FromCenterSize({0, 2.0f}, {6.8f, 2.0f});
    if (!Valid(buttons)) buttons = Rect::FromCenterSize({0, -1.6f}, {6.6f, 0.9f});

    // The figures under the chart at a size that reads on this screen: one under the other
    // beside the banner, side by side under a chart across the screen when they fit, else
    // stacked too.
    const float minText = UIRunChart::MinTextHeight(engine());
    TextLabel* labels[3] = {_chart->_onNoteText, _chart->_latenessText, _chart->_deviationText};
    const float besideFont = std::max(minText, 0.3f);
    // Three lines at 1.27 times the font size plus a gap: a font of 0.3 gives 1.343.
    const float besideFooter = 3 * besideFont * 1.27f + 0.2f;
    Placement p = PlaceFor(screen, banner, buttons, avatar, besideFooter);
    float rowFont = std::max(minText, 0.26f);
    bool stacked = p.beside;
    if (!p.beside) {
        // Three equal columns, the longest line setting the size, as small as still reads;
        // three lines under the chart only where even that does not fit.
        std::size_t longest = 16;
        for (const TextLabel* l : labels)
            if (l) longest = std::max(longest, l->text.size());
        // Reckons 0.55 of the font size for each character. A chart 9 wide has columns of 2.8, so
        // 16 characters would allow 0.318 and 24 allow 0.212.
        const float fit = (p.size.x - 0.6f) / 3 / (0.55f * float(longest));
        rowFont = std::clamp(fit, minText, 0.26f);
        if (fit < minText) {
            stacked = true;
            const float top = p.center.y + p.size.y / 2;
            // The extra height of three lines over one row comes out of the chart, whose top stays
            // put. At a font of 0.2 that is 0.962 - 0.46 = 0.502.
            const float need = 3 * rowFont * 1.27f + 0.2f - (std::max(kLabelsHeight, rowFont) + 0.14f);
            p.size.y = std::max(kStackMinHeight * 0.8f, p.size.y - need);
            p.center.y = top - p.size.y / 2;
        }
    }
    const float font = p.beside ? besideFont : rowFont;
    _chart->size = p.size;
    _chart->footer = stacked ? 3 * font * 1.27f + 0.2f : std::max(kLabelsHeight, font) + 0.14f;
    _chart->transform().SetPosition(Vec3{p.center, 0});
    // The labels are children of the chart, so their positions are measured from its centre, and
    // this is its lower edge.
    const float bottom = -p.size.y / 2;
    for (int i = 0; i < 3; ++i) {
        TextLabel* l = labels[i];
        if (!l) continue;
        Transform& lt = l->transform();
        l->fontSize = font;
        if (stacked) {
            // One under the other, from the chart's left edge.
            l->align = -1;
            // With a font of 0.3 the lines sit 0.25, 0.631 and 1.012 below the chart.
            lt.SetLocalPosition(Vec3{-p.size.x / 2 + 0.2f, bottom - 0.1f - font * (0.5f + 1.27f * float(i)), 0});
        } else {
            // Side by side in three columns.
            l->align = 0;
            // A chart 9 wide puts the columns at -3, 0 and 3.
            lt.SetLocalPosition(
                Vec3{p.size.x / 3 * (float(i) - 1), bottom - 0.07f - std::max(kLabelsHeight, font) / 2, 0});
        }
    }
    if (_practiceButton) {
        // Under the two buttons, moved along out of the fish's way.
        Rect r = Rect::FromCenterSize({buttons.center().x, buttons.yMin - 0.2f - kPracticeSize.y / 2}, kPracticeSize);
        // The button moves sideways until it clears the fish by 0.1, away from the side the fish
        // is on.
        if (Overlaps(r, avatar)) {
            const float dx =
                avatar.center().x < r.center().x ? avatar.xMax + 0.1f - r.xMin : avatar.xMin - 0.1f - r.xMax;
            r = Rect::FromCenterSize({r.center().x + dx, r.center().y}, kPracticeSize);
        }
        // Clamping to the screen comes last, so staying in view takes priority over clearing the
        // fish.
        const float x = std::clamp(r.center().x, screen.xMin + kPracticeSize.x / 2 + 0.1f,
                                   screen.xMax - kPracticeSize.x / 2 - 0.1f);
        const float y = std::max(r.center().y, screen.yMin + kPracticeSize.y / 2 + 0.1f);
        _practiceButton->transform().SetPosition(Vec3{x, y, 0});
    }
}

// Needs a recorder that has stopped recording; Show and Update both check that first.
void UIRunResult::Fill() {
    if (!_chart) return;
    _chart->Show(_recorder->record(), _recorder->figures());
    // Reset first, so that a win, a tutorial or an unfinished record does not keep the offer of an
    // earlier run.
    _run.practiceFrom = 0;
    if (!_run.won && _recorder->record().finished && !_game->isCurrentLevelTutorial())
        _run.practiceFrom = _game->PracticeStartForObstacle(_recorder->crashedObstacle());
    SetActive(_practiceButton, _run.practiceFrom > 0);
}

void UIRunResult::Show(bool won) {
    _run.won = won;
    gameObject().SetActive(true);
    SetActive(_chart, true);
    Place();
    _run.pending = _recorder->isRecording();
    // The button may still be up from an earlier run, and its start is not known until Fill.
    if (_run.pending) SetActive(_practiceButton, false);
    else Fill();
}

// Clearing pending matters: otherwise Update would call Fill later and could bring the practice
// button back.
void UIRunResult::Hide() {
    _run.pending = false;
    SetActive(_chart, false);
    SetActive(_practiceButton, false);
}

void UIRunResult::Update() {
    // The banner may still be settling, or the window resized under it: the chart follows.
    if (_chart && _chart->gameObject().activeSelf()) Place();
    if (_run.pending && !_recorder->isRecording()) {
        _run.pending = false;
        Fill();
    }
}

void UIRunResult::OnPractice() {
    if (_run.practiceFrom <= 0) return;
    const std::int32_t from = _run.practiceFrom;
    // The result is taken down before the game is told to start the practice.
    Hide();
    _game->PlayPractice(from);
}

// Only the scene references are remapped; _run starts fresh in a copy, which makes its own click
// connection in Start.
void UIRunResult::RemapReferences(const CloneMap& map) {
    map.Remap(_chart);
    map.Remap(_practiceButton);
}

UIRunResult& BuildRunResult(Engine& engine, GameObject* parent) {
    GameObject& root = engine.CreateObject("RunResult", parent);
    UIRunResult& result = root.AddComponent<UIRunResult>();
    GameObject& chartObject = engine.CreateObject("RunChart", &root);
    UIRunChart& chart = chartObject.AddComponent<UIRunChart>();
    chart.SetSortingOrder(ScreenLayer::kOverlay);
    // The labels hang under the chart object, so they move and hide with it, and they sort one
    // layer above it.
    auto label = [&](const char* name) {
        TextLabel& l = BuildLabel(engine, &chartObject, name, "", {0, 0}, 0.3f, ScreenLayer::kOverlay + 1);
        return &l;
    };
    chart._onNoteText = label("OnNote");
    chart._latenessText = label("Lateness");
    chart._deviationText = label("Deviation");
    result._chart = &chart;
    result._practiceButton = &BuildButton(engine, &root, "PracticeButton", "art/ui/button.svg", {0, -2.7f},
                                          kPracticeSize, "Practise this part", ScreenLayer::kOverlay);
    // Nothing shows until a level has ended.
    chartObject.SetActive(false);
    result._practiceButton->gameObject().SetActive(false);
    return result;
}

}  // namespace puffkin
