/*
 * Feeds a recycling scroll list from levelsData, one entry per song, and slides the whole table in
 * and out vertically. A tapped cell reports onTweenInitialized; the handler flips the row's flag,
 * closes the others, reloads the list with the tapped row held in place and lends the height
 * difference to the end spacer. The cell's updates pay that loan back, and its finish restores the
 * spacer as it was. Init has to come before Show and Hide, because both slides are measured from
 * originalPosition.
 */
#include "screens/UILevelsTable.h"

#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Tween.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"
#include "screens/UILevelCellView.h"

namespace puffkin {

void UILevelsTable::Inject(Container& container) {
    container.Require(_gameController, *this);
    container.Require(_saveGame, *this);
}

void UILevelsTable::RemapReferences(const CloneMap& map) {
    map.Remap(_scrollList);
    map.Remap(_levelCellTemplate);
}

void UILevelsTable::Start() {
    ScrollList* list = _scrollList;
    _run.starsChanged = _saveGame->onLevelStarsChanged.Subscribe([list] { list->RefreshActiveRowViews(); });
    _scrollList->lookAheadBefore = 500;
    _scrollList->lookAheadAfter = 500;
    // Set before SongsChanged, which reloads the list just when this table is its source.
    _scrollList->SetDataSource(this);
    SongsChanged();
}

// Without a pack the table stays empty, whatever levelContainers() holds.
void UILevelsTable::SongsChanged() {
    _run.levelsData.clear();
    const auto& songs = _gameController->levelContainers();
    _run.levelsData.reserve(songs.size());
    // The songs of the player's language first (PackSO::OrderFor), each keeping its pack index.
    if (_gameController->_pack)
        for (const std::size_t i : _gameController->_pack->OrderFor(Translation::Current())) {
            // The pack index and the row differ once the songs are reordered: if OrderFor gives 2,
            // 0, 1, row 0 holds song 2, and RowOfSong(0) answers 1.
            _run.levelsData.emplace_back(songs[i], int(i));
            _run.levelsData.back().rowIdx = int(_run.levelsData.size()) - 1;
        }
    // Before the first start the list has no source yet; the start reloads it.
    if (_scrollList->dataSource() == this) _scrollList->Reload(0);
}

void UILevelsTable::OnDestroy() {
    _run.starsChanged.Disconnect();
    // A source that someone else has set meanwhile is left in place.
    if (_scrollList->dataSource() == this) _scrollList->SetDataSource(nullptr);
}

// The resting place is read once. A later call could find the table in mid-slide or parked above
// the screen and would take that for its rest.
void UILevelsTable::Init() {
    if (_run.isInited) return;
    const Vec3 p = transform().position();
    _run.originalPosition = {p.x, p.y};
    _run.isInited = true;
}

// The table comes down half a unit past its rest and settles back: with a rest at y = 0 it reaches
// -0.5 after 0.25 s and 0 after 0.5 s. The object is activated first, as Hide leaves it inactive.
void UILevelsTable::Show(std::function<void()> onComplete) {
    _run.shown = true;
    gameObject().SetActive(true);
    auto& tweens = engine().Tweens();
    auto seq = tweens.CreateSequence(&gameObject());
    seq.Append(tweens.MoveY(gameObject(), _run.originalPosition.y - 0.5f, 0.25).SetEase(Ease::InOutSine));
    seq.Append(tweens.MoveY(gameObject(), _run.originalPosition.y, 0.25).SetEase(Ease::InSine));
    seq.OnComplete([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
    });
    _run.moveSequence = seq.id();
}

// The shown flag drops at once, while the table is still on its way out, so isShown tells where
// the table is heading and isAtRest whether it has arrived there to be used.
void UILevelsTable::Hide(std::function<void()> onComplete) {
    _run.shown = false;
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const Rect rect = ScreenService::ScreenRectWorld();
    auto& tweens = engine().Tweens();
    auto seq = tweens.CreateSequence(&gameObject());
    seq.Append(tweens.MoveY(gameObject(), _run.originalPosition.y - 0.5f, 0.25).SetEase(Ease::InOutSine));
    // The centre ends half a screen above the top edge. On a screen from -5 to 5 that is y = 10,
    // which takes a table no taller than the screen wholly out of sight.
    seq.Append(tweens.MoveY(gameObject(), rect.yMax + 0.5f * screen.y, 0.25).SetEase(Ease::InSine));
    GameObject* self = &gameObject();
    seq.OnComplete([self, onComplete = std::move(onComplete)] {
        // The callback runs while the table is still active; the object is switched off after it.
        if (onComplete) onComplete();
        self->SetActive(false);
    });
    _run.moveSequence = seq.id();
}

void UILevelsTable::FocusRow(int rowIndex) {
    if (rowIndex < 0 || rowIndex >= int(_run.levelsData.size())) return;
    ScrollList& list = *_scrollList;
    // A row outside the viewport has no view to tap: scroll it in first.
    if (!list.GetRowViewForRow(rowIndex)) list.JumpToRow(rowIndex, 0, 0, true, Ease::OutSine, 0);
    // The jump above has a duration of 0, so the view is looked up right after it. A null view
    // simply skips the tap.
    auto* view = dynamic_cast<UILevelCellView*>(list.GetRowViewForRow(rowIndex));
    // A tap toggles the row, so one that is already open is left alone instead of being closed.
    if (view && !_run.levelsData[std::size_t(rowIndex)].isExpanded) view->OnRowTapped();
    // Rows growing downwards are followed when their animation ends; a row above the viewport's
    // top is brought down now.
    const float start = list.GetRowStart(list.ListPositionOfRow(rowIndex));
    if (start < list.scrollPosition())
        list.JumpToRow(rowIndex, 0, 0, true, Ease::OutSine, 0.25, LoopJumpDirection::Closest);
}

Button* UILevelsTable::DifficultyButton(int rowIndex, Difficulty difficulty) const {
    if (rowIndex < 0 || rowIndex >= int(_run.levelsData.size())) return nullptr;
    if (!_run.levelsData[std::size_t(rowIndex)].isExpanded) return nullptr;
    auto* view = dynamic_cast<UILevelCellView*>(_scrollList->GetRowViewForRow(rowIndex));
    if (!view) return nullptr;
    switch (difficulty) {
    case Difficulty::Kids: return view->_kidsButton;
    case Difficulty::Normal: return view->_normalButton;
    case Difficulty::Maestro: return view->_maestroButton;
    }
    return nullptr;
}

void UILevelsTable::FollowScreen() {
    if (!attached()) return;
    auto* layout = gameObject().GetComponent<LayoutRect>();
    if (!layout) return;
    const Vec2 rest = layout->LayoutRectWorld().center();
    _run.originalPosition = rest;
    const Rect screen = ScreenService::ScreenRectWorld();
    // The parked height is the one Hide ends at, so a table hidden during a resize starts its next
    // Show from above the new screen.
    const float y = _run.shown ? rest.y : screen.yMax + 0.5f * screen.height();
    transform().SetPosition(Vec3{rest.x, y, 0});
}

bool UILevelsTable::isAtRest() const {
    if (!attached() || !gameObject().activeInHierarchy()) return false;
    if (engine().Tweens().IsTweening(gameObject())) return false;
    // The slides are floating-point sums, hence a small tolerance instead of an exact comparison.
    return std::fabs(transform().position().y - _run.originalPosition.y) < 1e-3f;
}

int UILevelsTable::GetNumberOfRows(ScrollList&) { return int(_run.levelsData.size()); }

// The answer depends on the row's flag, so a flag has to change before the list is reloaded, as
// OnTweenInitialized does. An index out of range counts as a closed row.
float UILevelsTable::GetRowSize(ScrollList&, int rowIndex) {
    if (rowIndex >= 0 && rowIndex < int(_run.levelsData.size()) && _run.levelsData[std::size_t(rowIndex)].isExpanded)
        return UILevelCellView::cellHeightExpanded;
    return UILevelCellView::cellHeigh;
}

// The handlers find their row through the cell's rowIndex() at the moment of the event, so one set
// of connections serves whichever rows the view is bound to later.
ScrollRowView& UILevelsTable::GetRowView(ScrollList& list, int rowIndex, int) {
    UILevelCellView& view = list.GetRowView(*_levelCellTemplate);
    // A recycled view keeps the connections it got when it was first handed out.
    if (!view.onSelected.HasListeners())
        view.onSelected += [this](UILevelCellView& c, Difficulty d) { OnLevelSelected(c, d); };
    if (!view.onTweenInitialized.HasListeners())
        view.onTweenInitialized += [this](UILevelCellView& c) { OnTweenInitialized(c); };
    if (!view.onTweenUpdated.HasListeners())
        view.onTweenUpdated += [this](UILevelCellView& c, float v, float d) { OnTweenUpdated(c, v, d); };
    if (!view.onTweenFinished.HasListeners())
        view.onTweenFinished += [this](UILevelCellView& c) { OnTweenFinished(c); };
    if (rowIndex >= 0 && rowIndex < int(_run.levelsData.size())) view.SetupCell(_run.levelsData[std::size_t(rowIndex)]);
    return view;
}

void UILevelsTable::OnLevelSelected(UILevelCellView& cell, Difficulty difficulty) {
    const int row = cell.rowIndex();
    if (row < 0 || row >= int(_run.levelsData.size())) return;
    // Listeners get the song's index in the pack, not its row, since the language decides the
    // order of the rows.
    onLevelSelected(_run.levelsData[std::size_t(row)].levelIdx, difficulty);
}

int UILevelsTable::RowOfSong(int songIndex) const {
    for (const UILevelCellData& d : _run.levelsData)
        if (d.levelIdx == songIndex) return d.rowIdx;
    return -1;
}

void UILevelsTable::OnLanguageChanged() { SongsChanged(); }

void UILevelsTable::OnTweenInitialized(UILevelCellView& cell) {
    const int i = cell.rowIndex();
    if (i < 0 || i >= int(_run.levelsData.size())) return;
    // A tap while a row is still animating: that animation ends where it was heading first, so the
    // spacer is back to its resting height before it is saved again.
    if (_run.animatingCell) _run.animatingCell->FinishTween();
    _run.animatingCell = nullptr;

    // Flipped before the others are closed: tapping an open row closes it, and tapping a closed
    // one leaves it as the single open row.
    _run.levelsData[std::size_t(i)].isExpanded = !_run.levelsData[std::size_t(i)].isExpanded;
    for (std::size_t k = 0; k < _run.levelsData.size(); ++k)
        if (int(k) != i) _run.levelsData[k].isExpanded = false;
    const bool expanded = _run.levelsData[std::size_t(i)].isExpanded;

    // The tapped row must stay where the finger is although rows above it may collapse. With its
    // start b = 900 and the scroll at s = 700 it lies 200 below the top; if the reload moves its
    // start to a = 750, the scroll becomes 750 - 200 = 550 and the row is again 200 below.
    const float b = _scrollList->GetRowStart(_scrollList->ListPositionOfRow(i));
    const float s = _scrollList->scrollPosition();
    _scrollList->suspendLoopJumps = true;
    _scrollList->Reload(0);
    const float a = _scrollList->GetRowStart(_scrollList->ListPositionOfRow(i));
    _scrollList->SetScrollPosition(a - (b - s));
    _scrollList->suspendLoopJumps = false;

    ScrollSpacer& spacer = _scrollList->endSpacer();
    // Both values are saved before the spacer is touched; OnTweenFinished puts them back.
    _run.lastPadderActive = spacer.activeSelf();
    _run.lastPadderSize = spacer.minHeight();
    const float change = UILevelCellView::cellHeightExpanded - UILevelCellView::cellHeigh;
    // The row has yet to grow by this change, so the spacer holds the height for it. From 100 to
    // 250 the change is 150: a spacer of 20 starts at 170, and the updates take it back to 20. A
    // collapsing row works with the opposite signs.
    spacer.SetMinHeight(spacer.minHeight() + (expanded ? change : -change));
    spacer.SetActive(true);

    // The reload may have bound the row to another view than the cell that was tapped, so it is
    // looked up again.
    if (auto* view = dynamic_cast<UILevelCellView*>(_scrollList->GetRowViewForRow(i))) {
        _run.animatingCell = view;
        view->BeginTween();
    }
}

void UILevelsTable::OnTweenUpdated(UILevelCellView&, float, float delta) {
    ScrollSpacer& spacer = _scrollList->endSpacer();
    spacer.SetMinHeight(spacer.minHeight() - delta);
}

void UILevelsTable::OnTweenFinished(UILevelCellView& cell) {
    if (_run.animatingCell == &cell) _run.animatingCell = nullptr;
    ScrollSpacer& spacer = _scrollList->endSpacer();
    // The saved values are restored outright, so rounding in the summed deltas cannot build up
    // from tap to tap.
    spacer.SetActive(_run.lastPadderActive);
    spacer.SetMinHeight(_run.lastPadderSize);
    const float e = _scrollList->GetRowEnd(cell.listPosition());
    // An opened row can end below the viewport. With its end at 1300, the scroll at 700 and 500
    // visible, 600 exceeds 500 and the list jumps to the row.
    if (e - _scrollList->scrollPosition() > _scrollList->visibleSize())
        _scrollList->JumpToRow(cell.rowIndex(), 0, 0, true, Ease::OutSine, 0.25, LoopJumpDirection::Closest);
}

}  // namespace puffkin
