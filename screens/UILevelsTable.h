#pragma once
// The level table: the right half of the menu, a recycling scroll list with one row per song of the
// pack. It is the list's data source, keeps the row data, expands and collapses rows with an
// animated height while keeping the list's total height steady, reports the song and difficulty
// picked, and drops into the screen from above and leaves it the same way.
#include <functional>
#include <vector>

#include "levels/LevelContainerSO.h"
#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"
#include "platform/ui/ScrollList.h"
#include "screens/UILevelCellData.h"

namespace puffkin {

class Button;
class GameController;
class SaveGame;
class UILevelCellView;

class UILevelsTable : public ComponentOf<UILevelsTable>, public IScrollListDataSource {
public:
    using Difficulty = LevelContainerSO::Difficulty;

    // Scene references.
    ScrollList* _scrollList = nullptr;
    UILevelCellView* _levelCellTemplate = nullptr;

    FreshOnCopy<Event<int, Difficulty>> onLevelSelected;  // a copy has no listeners

    void Init();
    void Show(std::function<void()> onComplete = {});
    void Hide(std::function<void()> onComplete = {});

    Vec2 originalPosition() const { return _run.originalPosition; }
    bool isInited() const { return _run.isInited; }
    const std::vector<UILevelCellData>& levelsData() const { return _run.levelsData; }
    ScrollList* scrollList() const { return _scrollList; }

    // Takes the rows afresh from the pack (a song was imported); every row is closed.
    void SongsChanged();
    // Keyboard focus: opens row i (closing the others) as a tap would, and brings it into view.
    void FocusRow(int rowIndex);
    // The row a song of the pack stands on; -1 when it has none.
    int RowOfSong(int songIndex) const;
    // The player's language's songs move to the top.
    void OnLanguageChanged() override;
    // The difficulty button of a row whose view is bound and open, or null.
    Button* DifficultyButton(int rowIndex, Difficulty difficulty) const;
    // Whether the table rests where it is shown, with no slide running.
    bool isAtRest() const;
    // Shown (or on its way in) rather than parked above the screen.
    bool isShown() const { return _run.shown; }
    // Takes the resting place afresh from the layout (the window changed size) and goes there,
    // or to the parked place above the screen when hidden.
    void FollowScreen();

    // Row handlers, connected to every row view.
    void OnLevelSelected(UILevelCellView& cell, Difficulty difficulty);
    void OnTweenInitialized(UILevelCellView& cell);
    void OnTweenUpdated(UILevelCellView& cell, float newValue, float delta);
    void OnTweenFinished(UILevelCellView& cell);

    // IScrollListDataSource
    int GetNumberOfRows(ScrollList& list) override;
    float GetRowSize(ScrollList& list, int rowIndex) override;
    ScrollRowView& GetRowView(ScrollList& list, int rowIndex, int listPosition) override;

    // Component
    void Inject(Container& container) override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    SaveGame* _saveGame = nullptr;
    // The rows and where the table is; a copy has neither.
    struct Run {
        std::vector<UILevelCellData> levelsData;
        Vec2 originalPosition{0, 0};
        bool isInited = false;
        bool shown = false;
        bool lastPadderActive = false;
        float lastPadderSize = 0;
        Connection starsChanged;
        UILevelCellView* animatingCell = nullptr;
        TweenId moveSequence = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
