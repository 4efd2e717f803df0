#include "screens/UIRunResult.h"

#include <algorithm>

#include "gameplay/GameController.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Renderer.h"
#include "platform/Transform.h"
#include "platform/Widgets.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIRunChart.h"

namespace puffkin {

namespace {
// The banner's own column (ribbon, stars, the two buttons under them) is this wide at most.
constexpr float kBannerHalfWidth = 3.4f;
constexpr float kMargin = 0.3f;
constexpr float kBesideMinWidth = 4.5f;
// Heights in the banner's column: the stars end here on a win, the fail line here; the two
// buttons begin at kButtonsTop.
constexpr float kStarsBottom = 0.4f;
constexpr float kFailLineBottom = 1.55f;
constexpr float kButtonsTop = -1.12f;
constexpr float kLabelsHeight = 0.32f;
constexpr float kPracticeY = -2.7f;

void SetActive(Component* c, bool on) {
    if (c) c->gameObject().SetActive(on);
}
}  // namespace

void UIRunResult::SetServices(GameController* game, RunRecorder* recorder) {
    _game = game;
    _recorder = recorder;
}

void UIRunResult::Inject(Container& c) {
    if (!_game) c.Fill(_game);
    if (!_recorder) c.Fill(_recorder);
}

void UIRunResult::Start() {
    if (_practiceButton && !_practiceHandle) _practiceHandle = _practiceButton->onClick.Add([this] { OnPractice(); });
}

void UIRunResult::OnDestroy() {
    if (_practiceButton && _practiceHandle) _practiceButton->onClick.Remove(_practiceHandle);
    _practiceHandle = 0;
}

UIRunResult::Placement UIRunResult::PlaceFor(Vec2 screen, bool won) {
    Placement p;
    const float beside = std::min(6.5f, screen.x / 2 - kBannerHalfWidth - 2 * kMargin);
    if (beside >= kBesideMinWidth) {
        p.beside = true;
        p.size = {beside, 2.7f};
        p.center = {kBannerHalfWidth + kMargin + beside / 2, 2.9f - p.size.y / 2};
        return p;
    }
    const float top = won ? kStarsBottom : kFailLineBottom;
    const float bottom = kButtonsTop + kLabelsHeight + 0.2f;
    p.size = {std::min(screen.x - 2 * kMargin, 9.0f), std::max(0.8f, top - bottom)};
    p.center = {0, (top + bottom) / 2};
    return p;
}

void UIRunResult::Place() {
    if (!_chart) return;
    _placedFor = ScreenService::ScreenSizeWorld();
    const Placement p = PlaceFor(_placedFor, _won);
    _chart->size = p.size;
    _chart->footer = p.beside ? 1.35f : kLabelsHeight + 0.1f;
    Transform& t = _chart->transform();
    t.SetLocalPosition(Vec3{p.center, 0});
    TextLabel* labels[3] = {_chart->_onNoteText, _chart->_latenessText, _chart->_deviationText};
    const float bottom = -p.size.y / 2;
    for (int i = 0; i < 3; ++i) {
        TextLabel* l = labels[i];
        if (!l) continue;
        Transform& lt = l->transform();
        if (p.beside) {
            // One under the other, from the chart's left edge.
            l->align = -1;
            l->fontSize = 0.3f;
            lt.SetLocalPosition(Vec3{-p.size.x / 2 + 0.2f, bottom - 0.3f - 0.38f * float(i), 0});
        } else {
            // Side by side in three columns, each line shrunk to its column.
            const float column = p.size.x / 3;
            l->align = 0;
            const std::size_t longest = 19;  // "Changes: 0.25 s late"
            l->fontSize = std::min(0.26f, (column - 0.1f) / (0.55f * float(longest)));
            lt.SetLocalPosition(Vec3{column * (float(i) - 1), bottom - 0.06f - kLabelsHeight / 2, 0});
        }
    }
    if (_practiceButton) {
        Transform& bt = _practiceButton->transform();
        bt.SetLocalPosition(Vec3{0, kPracticeY, 0});
    }
}

void UIRunResult::Fill() {
    if (!_chart || !_recorder) return;
    _chart->Show(_recorder->record(), _recorder->figures());
    _practiceFrom = 0;
    if (!_won && _game && _recorder->record().finished && !_game->isCurrentLevelTutorial())
        _practiceFrom = _game->PracticeStartForObstacle(_recorder->crashedObstacle());
    SetActive(_practiceButton, _practiceFrom > 0);
}

void UIRunResult::Show(bool won) {
    _won = won;
    gameObject().SetActive(true);
    SetActive(_chart, true);
    Place();
    _pending = _recorder && _recorder->isRecording();
    if (_pending)
        SetActive(_practiceButton, false);
    else
        Fill();
}

void UIRunResult::Hide() {
    _pending = false;
    SetActive(_chart, false);
    SetActive(_practiceButton, false);
}

void UIRunResult::Update() {
    // A window resized under the banner: the chart follows the new screen.
    if (_chart && _chart->gameObject().activeSelf()) {
        const Vec2 screen = ScreenService::ScreenSizeWorld();
        if (screen.x != _placedFor.x || screen.y != _placedFor.y) Place();
    }
    if (_pending && _recorder && !_recorder->isRecording()) {
        _pending = false;
        Fill();
    }
}

void UIRunResult::OnPractice() {
    if (!_game || _practiceFrom <= 0) return;
    const std::int32_t from = _practiceFrom;
    Hide();
    _game->PlayPractice(from);
}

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
    auto label = [&](const char* name) {
        TextLabel& l = BuildLabel(engine, &chartObject, name, "", {0, 0}, 0.3f, ScreenLayer::kOverlay + 1);
        return &l;
    };
    chart._onNoteText = label("OnNote");
    chart._latenessText = label("Lateness");
    chart._deviationText = label("Deviation");
    result._chart = &chart;
    result._practiceButton = &BuildButton(engine, &root, "PracticeButton", "art/ui/button.svg", {0, kPracticeY},
                                          {4.2f, 0.9f}, "Practise this part", ScreenLayer::kOverlay);
    // Nothing shows until a level has ended.
    chartObject.SetActive(false);
    result._practiceButton->gameObject().SetActive(false);
    return result;
}

}  // namespace puffkin
