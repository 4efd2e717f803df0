#pragma once
// One row view of the level table: the song's number and name, and a button per difficulty with
// the stars earned there. A tap outside the buttons asks the table to expand or collapse the row;
// the row's height is then animated through its layout element while the table keeps the list's
// total height steady with the end spacer.
#include "levels/LevelContainerSO.h"
#include "platform/engine/Tween.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/ui/ScrollList.h"

namespace puffkin {

class Button;
class Image;
class SaveGame;
class TextLabel;
class UILevelCellData;
class UIStars;

class UILevelCellView : public ComponentOf<UILevelCellView, ScrollRowView> {
public:
    using Difficulty = LevelContainerSO::Difficulty;

    // Row heights in the list's layout units.
    static constexpr float cellHeigh = 120;
    static constexpr float cellHeightExpanded = 490;

    // Scene references.
    TextLabel* _indexText = nullptr;
    TextLabel* _nameText = nullptr;
    float _nameWidth = 0;  // > 0: a longer name is cut short to this width (world units)
    float _nameFont = 0;
    float _numberRoom = 0;  // > 0: width left for the row number before the name; a wider one moves the name
    Image* _background = nullptr;
    UIStars* _starKids = nullptr;
    UIStars* _starNormal = nullptr;
    UIStars* _starMaestro = nullptr;
    Button* _kidsButton = nullptr;
    Button* _normalButton = nullptr;
    Button* _maestroButton = nullptr;
    // The best figures of each difficulty, on its button (Kids, Normal, Maestro).
    TextLabel* _bestTexts[3] = {nullptr, nullptr, nullptr};
    LayoutElement* layoutElement = nullptr;

    // A copy (a new row) has no listeners: the table connects its own.
    FreshOnCopy<Event<UILevelCellView&, Difficulty>> onSelected;
    FreshOnCopy<Event<UILevelCellView&>> onTweenInitialized;
    FreshOnCopy<Event<UILevelCellView&, float, float>> onTweenUpdated;
    FreshOnCopy<Event<UILevelCellView&>> onTweenFinished;

    void SetupCell(UILevelCellData& data);
    // The song's name as the player's language has it (LevelContainerSO::DisplayName), fitted.
    void ShowName();
    void SetupStars();
    void OnDifficultySelected(Difficulty difficulty);
    void BeginTween();
    void TweenUpdated(float newValue, float delta);
    void TweenCompleted();
    // A height animation of this row is running.
    bool isTweening() const;
    // Ends a running height animation at its end value, as if it had run out.
    void FinishTween();

    UILevelCellData* data() const { return _run.data; }
    float heightBkp() const { return _run.heightBkp; }

    // ScrollRowView
    void RefreshRowView() override;
    // The song's name in the new language.
    void OnLanguageChanged() override { ShowName(); }
    void OnRowTapped() override;

    // Component
    void Inject(Container& container) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

    // Shows the difficulty buttons that fit inside the row at this height (layout units) and hides
    // the rest, so a collapsed row does not spill its buttons over the rows below.
    void UpdateButtonsVisibility(float height);

private:
    void FindLayoutElement();
    void ShowBestFigures(TextLabel& line, Button* button, const std::string& text);

    SaveGame* _saveGame = nullptr;
    // The row shown and its height animation; a copy shows none.
    struct Run {
        UILevelCellData* data = nullptr;
        float heightBkp = 0;
        float tweenTarget = 0;
        TweenId heightTween = 0;
        bool buttonsAttached = false;
        bool nameLeftKept = false;
        float nameLeft = 0;   // the name's left offset for a two-digit number
        float nameShift = 0;  // how far a wide number moved the name right
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
