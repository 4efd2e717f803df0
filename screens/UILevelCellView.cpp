/*
 * Fills one row of the level table from its data and animates its height between collapsed and
 * expanded. SetupCell binds a row to the view and may be called again for another one, so it first
 * ends a running animation. BeginTween drives the height through TweenUpdated and TweenCompleted,
 * which also tell the listeners; FinishTween takes the same path in one step. The row in _run.data
 * is not owned here and must outlive its use by the view.
 */
#include "screens/UILevelCellView.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Widgets.h"
#include "screens/UIRunChart.h"

#include <string>

#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"
#include "screens/ScreenLayout.h"
#include "screens/UILevelCellData.h"
#include "screens/UIStars.h"

namespace puffkin {

void UILevelCellView::RemapReferences(const CloneMap& map) {
    map.Remap(_indexText);
    map.Remap(_nameText);
    map.Remap(_background);
    map.Remap(_starKids);
    map.Remap(_starNormal);
    map.Remap(_starMaestro);
    map.Remap(_kidsButton);
    map.Remap(_normalButton);
    map.Remap(_maestroButton);
    for (TextLabel*& t : _bestTexts) map.Remap(t);
    map.Remap(layoutElement);
}

void UILevelCellView::Inject(Container& container) { container.Require(_saveGame, *this); }

// An element that belongs to another object is looked up again, so that this view does not resize
// a different row.
void UILevelCellView::FindLayoutElement() {
    if (!layoutElement || &layoutElement->gameObject() != &gameObject())
        layoutElement = gameObject().GetComponent<LayoutElement>();
}

void UILevelCellView::Awake() { FindLayoutElement(); }

void UILevelCellView::Start() {
    FindLayoutElement();
    // Handlers are added, not replaced, so a second Start would report each choice twice. A copied
    // view starts with the flag cleared and attaches its own.
    if (_run.buttonsAttached) return;
    _run.buttonsAttached = true;
    _kidsButton->onClick += [this] { OnDifficultySelected(Difficulty::Kids); };
    _normalButton->onClick += [this] { OnDifficultySelected(Difficulty::Normal); };
    _maestroButton->onClick += [this] { OnDifficultySelected(Difficulty::Maestro); };
}

// The tween's callbacks hold this view, so it must not run on after the view is gone.
void UILevelCellView::OnDestroy() {
    if (_run.heightTween) engine().Tweens().Cancel(_run.heightTween);
    _run.heightTween = 0;
}

void UILevelCellView::SetupCell(UILevelCellData& data) {
    // A recycled view may still be animating the row it showed before: end that animation first so
    // the table gets its spacer back.
    FinishTween();
    _run.heightTween = 0;
    // Set only after FinishTween, whose listeners still have to see the old row through data().
    _run.data = &data;
    FindLayoutElement();
    // A row takes the height of its data at once: a row collapsed by a tap on another one does not
    // keep the height a previous animation left on its layout element.
    const float height = data.isExpanded ? cellHeightExpanded : cellHeigh;
    if (layoutElement) layoutElement->SetMinHeight(height);
    UpdateButtonsVisibility(height);
    // Numbers from 100 (imported songs) are wider than the room the row keeps for two digits: the
    // name moves right by what they need and is cut shorter.
    const std::string number = std::to_string(data.rowIdx + 1) + ".";
    _indexText->SetText(number);
    float shift = 0;
    if (_numberRoom > 0) {
        // With room for 0.8, a font of 0.5 and a number 0.9 wide, the name moves by 0.9 + 0.05 -
        // 0.8 = 0.15. A narrower number gives a negative value, which becomes no shift.
        shift = std::max(0.0f, TextLineWidth(number, _indexText->fontSize) + 0.1f * _indexText->fontSize - _numberRoom);
        if (LayoutRect* l = _nameText->gameObject().GetComponent<LayoutRect>()) {
            // The unshifted offset is remembered once and each shift starts from it; otherwise a
            // reused view would move its name further with each wide number. Both offsets move
            // together, so the label keeps its width.
            if (!_run.nameLeftKept) _run.nameLeft = l->offsetMin.x;
            _run.nameLeftKept = true;
            const float w = l->offsetMax.x - l->offsetMin.x;
            l->offsetMin.x = _run.nameLeft + shift;
            l->offsetMax.x = l->offsetMin.x + w;
            l->Apply();
        }
    }
    // ShowName takes this off the room for the name, so it has to be set before that call.
    _run.nameShift = shift;
    ShowName();
    // The background goes by the row's place on the table, not the song's place in the pack, so
    // the stripes alternate whatever the order of the songs.
    _background->gameObject().SetActive(data.rowIdx % 2 == 0);
    SetupStars();
}

void UILevelCellView::SetupStars() {
    if (!_run.data || !_run.data->level) return;
    const LevelContainerSO& song = *_run.data->level;
    _starKids->SetupStars(_saveGame->GetStarsForLevel(song.GetUniqueId(Difficulty::Kids)));
    _starNormal->SetupStars(_saveGame->GetStarsForLevel(song.GetUniqueId(Difficulty::Normal)));
    _starMaestro->SetupStars(_saveGame->GetStarsForLevel(song.GetUniqueId(Difficulty::Maestro)));
    const Difficulty all[3] = {Difficulty::Kids, Difficulty::Normal, Difficulty::Maestro};
    Button* buttons[3] = {_kidsButton, _normalButton, _maestroButton};
    for (int k = 0; k < 3; ++k)
        ShowBestFigures(*_bestTexts[k], buttons[k],
                        FormatBestFigures(_saveGame->GetBestFigures(song.GetUniqueId(all[k]))));
}

void UILevelCellView::ShowBestFigures(TextLabel& line, Button* button, const std::string& text) {
    // Readable on this screen and inside the button, else left out.
    const float font = std::max(0.2f, UIRunChart::MinTextHeight(engine()));
    const float width = button ? button->hitSize.x - 0.4f : 0;
    // The width is estimated at 0.55 of the font size per byte, without measuring. On a button 3.0
    // wide there is room for 2.6, so at font 0.2 a text of 23 bytes (2.53) is shown and one of 24
    // (2.64) is left out. Without a button the room is 0 and no text fits.
    const bool shown = !text.empty() && 0.55f * font * float(text.size()) <= width;
    line.SetText(shown ? text : std::string());
    line.fontSize = font;
    TextLabel* caption = nullptr;
    if (button)
        if (GameObject* c = button->gameObject().FindChild("Caption")) caption = c->GetComponent<TextLabel>();
    if (!caption) return;
    // The name moves up to make room for the line under it, and back when there is none.
    Transform& ct = caption->transform();
    const Vec3 at = ct.localPosition();
    const float lift = shown ? font * 0.55f : 0.0f;
    ct.SetLocalPosition(Vec3{at.x, lift, at.z});
    // The line hangs below the lifted caption: with font 0.2 and a caption font of 0.4 the caption
    // sits at 0.11 and the line at 0.11 - 0.2 - 0.12 = -0.21.
    line.transform().SetLocalPosition(Vec3{at.x, lift - caption->fontSize * 0.5f - font * 0.6f, 0});
}

void UILevelCellView::ShowName() {
    if (!_run.data || !_run.data->level) return;
    const std::string& name = _run.data->level->DisplayName(Translation::Current());
    const float nameWidth = _nameWidth - _run.nameShift;
    // Shrunk a little first, down to the smallest readable size; cut short only past that.
    if (nameWidth > 0 && _nameFont > 0) {
        // Fitting starts from _nameFont, not from the label's current size, so a short name after
        // a long one returns to full size.
        _nameText->fontSize = FittingLineHeight(name, _nameFont, ScreenLayout::kMinText, nameWidth);
        _nameText->SetText(EllipsizeText(name, _nameText->fontSize, nameWidth));
    } else {
        _nameText->SetText(name);
    }
}

void UILevelCellView::RefreshRowView() {
    ScrollRowView::RefreshRowView();
    SetupStars();
}

// The view only announces the tap. BeginTween does the animating, and needs isExpanded to hold its
// new value by then.
void UILevelCellView::OnRowTapped() { onTweenInitialized(*this); }

void UILevelCellView::OnDifficultySelected(Difficulty difficulty) { onSelected(*this, difficulty); }

// Animates towards the state the data already has: expanding runs from 120 to 490 in 0.5 s,
// collapsing from 490 to 120 in 0.25 s. The start height is applied at once, whatever the row had
// before.
void UILevelCellView::BeginTween() {
    if (!_run.data) return;
    FindLayoutElement();
    const bool expanding = _run.data->isExpanded;
    const float from = expanding ? cellHeigh : cellHeightExpanded;
    const float to = expanding ? cellHeightExpanded : cellHeigh;
    const double duration = expanding ? 0.5 : 0.25;
    if (layoutElement) layoutElement->SetMinHeight(from);
    UpdateButtonsVisibility(from);
    _run.heightBkp = from;
    _run.tweenTarget = to;
    auto& tweens = engine().Tweens();
    if (_run.heightTween) tweens.Cancel(_run.heightTween);
    _run.heightTween = tweens
                           .Value(&gameObject(), from, to, duration,
                                  [this](float h) {
                                      // Listeners get the change since the last step, so over a
                                      // whole expansion the deltas add up to 370.
                                      const float delta = h - _run.heightBkp;
                                      _run.heightBkp = h;
                                      TweenUpdated(h, delta);
                                  })
                           .SetEase(Ease::InOutSine)
                           .OnComplete([this] {
                               // Cleared before the listeners run, so that they find isTweening
                               // false.
                               _run.heightTween = 0;
                               TweenCompleted();
                           })
                           .id();
}

bool UILevelCellView::isTweening() const {
    return _run.heightTween != 0 && attached() && engine().Tweens().IsTweening(_run.heightTween);
}

// Sends the remaining change as one last step, then the completion. Stopped at 300 on the way to
// 490, it reports a delta of 190, so the sum of the deltas is the same as for a full run.
void UILevelCellView::FinishTween() {
    if (!isTweening()) return;
    engine().Tweens().Cancel(_run.heightTween);
    _run.heightTween = 0;
    const float delta = _run.tweenTarget - _run.heightBkp;
    _run.heightBkp = _run.tweenTarget;
    TweenUpdated(_run.tweenTarget, delta);
    TweenCompleted();
}

// A button fits when its bottom edge lies within the given height below the row's top, with half a
// unit of tolerance. At 100 units per world unit, a bottom edge 1.3 below the top is 130 deep:
// hidden in a row of 120, shown at 490. The height is passed in because the row's own rectangle
// may not have followed the layout element yet.
void UILevelCellView::UpdateButtonsVisibility(float height) {
    auto* rowLayout = gameObject().GetComponent<LayoutRect>();
    if (!rowLayout) return;
    const float unitsPerWorld = list() ? list()->unitsPerWorld : 100.0f;
    const float rowTop = rowLayout->rect().yMax;
    for (Button* b : {_kidsButton, _normalButton, _maestroButton}) {
        if (!b) continue;
        const float depth = (rowTop - b->HitRect().yMin) * unitsPerWorld;
        const bool fits = depth <= height + 0.5f;
        if (b->gameObject().activeSelf() != fits) b->gameObject().SetActive(fits);
    }
}

// The row takes its new height and buttons first, so listeners see it already updated.
void UILevelCellView::TweenUpdated(float newValue, float delta) {
    if (layoutElement) layoutElement->SetMinHeight(newValue);
    UpdateButtonsVisibility(newValue);
    onTweenUpdated(*this, newValue, delta);
}

void UILevelCellView::TweenCompleted() { onTweenFinished(*this); }

}  // namespace puffkin
