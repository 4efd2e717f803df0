#include "screens/UILevelsTable.h"

#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/ScreenService.h"
#include "levels/SaveGame.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/Widgets.h"
#include "screens/UILevelCellView.h"

namespace puffkin {

void UILevelsTable::SetServices(GameController* gameController, SaveGame* saveGame) {
    _gameController = gameController;
    _saveGame = saveGame;
}

void UILevelsTable::Inject(Container& container) {
    if (!_gameController) container.Fill(_gameController);
    if (!_saveGame) container.Fill(_saveGame);
}

void UILevelsTable::RemapReferences(const CloneMap& map) {
    map.Remap(_scrollList);
    map.Remap(_levelCellTemplate);
}

void UILevelsTable::Start() {
    if (_saveGame && _scrollList) {
        ScrollList* list = _scrollList;
        _starsChanged = _saveGame->onLevelStarsChanged.Subscribe([list] { list->RefreshActiveRowViews(); });
    }
    if (_scrollList) {
        _scrollList->lookAheadBefore = 500;
        _scrollList->lookAheadAfter = 500;
        _scrollList->SetDataSource(this);
    }
    SongsChanged();
}

void UILevelsTable::SongsChanged() {
    _levelsData.clear();
    if (_gameController) {
        const auto& songs = _gameController->levelContainers();
        _levelsData.reserve(songs.size());
        for (std::size_t i = 0; i < songs.size(); ++i) _levelsData.emplace_back(songs[i], int(i));
    }
    // Before the first start the list has no source yet; the start reloads it.
    if (_scrollList && _scrollList->dataSource() == this) _scrollList->Reload(0);
}

void UILevelsTable::OnDestroy() {
    _starsChanged.Disconnect();
    if (_scrollList && _scrollList->dataSource() == this) _scrollList->SetDataSource(nullptr);
}

void UILevelsTable::Init() {
    if (_isInited) return;
    const Vec3 p = transform().position();
    _originalPosition = {p.x, p.y};
    _isInited = true;
}

void UILevelsTable::Show(std::function<void()> onComplete) {
    _shown = true;
    gameObject().SetActive(true);
    auto& tweens = engine().Tweens();
    auto seq = tweens.CreateSequence(&gameObject());
    seq.Append(tweens.MoveY(gameObject(), _originalPosition.y - 0.5f, 0.25).SetEase(Ease::InOutSine));
    seq.Append(tweens.MoveY(gameObject(), _originalPosition.y, 0.25).SetEase(Ease::InSine));
    seq.OnComplete([onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
    });
    _moveSequence = seq.id();
}

void UILevelsTable::Hide(std::function<void()> onComplete) {
    _shown = false;
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const Rect rect = ScreenService::ScreenRectWorld();
    auto& tweens = engine().Tweens();
    auto seq = tweens.CreateSequence(&gameObject());
    seq.Append(tweens.MoveY(gameObject(), _originalPosition.y - 0.5f, 0.25).SetEase(Ease::InOutSine));
    seq.Append(tweens.MoveY(gameObject(), rect.yMax + 0.5f * screen.y, 0.25).SetEase(Ease::InSine));
    GameObject* self = &gameObject();
    seq.OnComplete([self, onComplete = std::move(onComplete)] {
        if (onComplete) onComplete();
        self->SetActive(false);
    });
    _moveSequence = seq.id();
}

void UILevelsTable::FocusRow(int rowIndex) {
    if (!_scrollList || rowIndex < 0 || rowIndex >= int(_levelsData.size())) return;
    ScrollList& list = *_scrollList;
    // A row outside the viewport has no view to tap: scroll it in first.
    if (!list.GetRowViewForRow(rowIndex)) list.JumpToRow(rowIndex, 0, 0, true, Ease::OutSine, 0);
    auto* view = dynamic_cast<UILevelCellView*>(list.GetRowViewForRow(rowIndex));
    if (view && !_levelsData[std::size_t(rowIndex)].isExpanded) view->OnRowTapped();
    // Rows growing downwards are followed when their animation ends; a row above the viewport's
    // top is brought down now.
    const float start = list.GetRowStart(list.ListPositionOfRow(rowIndex));
    if (start < list.scrollPosition())
        list.JumpToRow(rowIndex, 0, 0, true, Ease::OutSine, 0.25, LoopJumpDirection::Closest);
}

Button* UILevelsTable::DifficultyButton(int rowIndex, Difficulty difficulty) const {
    if (!_scrollList || rowIndex < 0 || rowIndex >= int(_levelsData.size())) return nullptr;
    if (!_levelsData[std::size_t(rowIndex)].isExpanded) return nullptr;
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
    _originalPosition = rest;
    const Rect screen = ScreenService::ScreenRectWorld();
    const float y = _shown ? rest.y : screen.yMax + 0.5f * screen.height();
    transform().SetPosition(Vec3{rest.x, y, 0});
}

bool UILevelsTable::isAtRest() const {
    if (!attached() || !gameObject().activeInHierarchy()) return false;
    if (engine().Tweens().IsTweening(gameObject())) return false;
    return std::fabs(transform().position().y - _originalPosition.y) < 1e-3f;
}

int UILevelsTable::GetNumberOfRows(ScrollList&) { return int(_levelsData.size()); }

float UILevelsTable::GetRowSize(ScrollList&, int rowIndex) {
    if (rowIndex >= 0 && rowIndex < int(_levelsData.size()) && _levelsData[std::size_t(rowIndex)].isExpanded)
        return UILevelCellView::cellHeightExpanded;
    return UILevelCellView::cellHeigh;
}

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
    if (_saveGame) view.SetSaveGame(_saveGame);
    if (rowIndex >= 0 && rowIndex < int(_levelsData.size())) view.SetupCell(_levelsData[std::size_t(rowIndex)]);
    return view;
}

void UILevelsTable::OnLevelSelected(UILevelCellView& cell, Difficulty difficulty) {
    onLevelSelected(cell.rowIndex(), difficulty);
}

void UILevelsTable::OnTweenInitialized(UILevelCellView& cell) {
    if (!_scrollList) return;
    const int i = cell.rowIndex();
    if (i < 0 || i >= int(_levelsData.size())) return;
    // A tap while a row is still animating: that animation ends where it was heading first, so the
    // spacer is back to its resting height before it is saved again.
    if (_animatingCell) _animatingCell->FinishTween();
    _animatingCell = nullptr;

    _levelsData[std::size_t(i)].isExpanded = !_levelsData[std::size_t(i)].isExpanded;
    for (std::size_t k = 0; k < _levelsData.size(); ++k)
        if (int(k) != i) _levelsData[k].isExpanded = false;
    const bool expanded = _levelsData[std::size_t(i)].isExpanded;

    const float b = _scrollList->GetRowStart(_scrollList->ListPositionOfRow(i));
    const float s = _scrollList->scrollPosition();
    _scrollList->suspendLoopJumps = true;
    _scrollList->Reload(0);
    const float a = _scrollList->GetRowStart(_scrollList->ListPositionOfRow(i));
    _scrollList->SetScrollPosition(a - (b - s));
    _scrollList->suspendLoopJumps = false;

    ScrollSpacer& spacer = _scrollList->endSpacer();
    _lastPadderActive = spacer.activeSelf();
    _lastPadderSize = spacer.minHeight();
    const float change = UILevelCellView::cellHeightExpanded - UILevelCellView::cellHeigh;
    spacer.SetMinHeight(spacer.minHeight() + (expanded ? change : -change));
    spacer.SetActive(true);

    if (auto* view = dynamic_cast<UILevelCellView*>(_scrollList->GetRowViewForRow(i))) {
        _animatingCell = view;
        view->BeginTween();
    }
}

void UILevelsTable::OnTweenUpdated(UILevelCellView&, float, float delta) {
    if (!_scrollList) return;
    ScrollSpacer& spacer = _scrollList->endSpacer();
    spacer.SetMinHeight(spacer.minHeight() - delta);
}

void UILevelsTable::OnTweenFinished(UILevelCellView& cell) {
    if (_animatingCell == &cell) _animatingCell = nullptr;
    if (!_scrollList) return;
    ScrollSpacer& spacer = _scrollList->endSpacer();
    spacer.SetActive(_lastPadderActive);
    spacer.SetMinHeight(_lastPadderSize);
    const float e = _scrollList->GetRowEnd(cell.listPosition());
    if (e - _scrollList->scrollPosition() > _scrollList->visibleSize())
        _scrollList->JumpToRow(cell.rowIndex(), 0, 0, true, Ease::OutSine, 0.25, LoopJumpDirection::Closest);
}

}  // namespace puffkin
