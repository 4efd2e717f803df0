// How the player sees their singing, through the whole game scene: the note indicator while
// playing, the chart and its figures under the banners, the best figures in the level table, the
// toggle in the top menu and the practice run after a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FlowFixture.h"
#include "gameplay/RunRecorder.h"
#include "screens/KeyboardControls.h"
#include "screens/UIPitchIndicator.h"
#include "screens/UIRunChart.h"
#include "screens/UIRunResult.h"
#include "screens/UISteeringToggle.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

void SingWith(FlowGame& g, const sim::BotPlan& plan) {
    GameController& gc = g.game();
    const auto timeline =
        sim::BuildTimeline(*gc.currentLevel(), gc.transposition(), sim::SceneGeometry(g.scene.gameplay));
    const auto sung = sim::PlanSingingForCurrentLevel(g.scene.gameplay, timeline, plan);
    HeadlessMicrophone& mic = g.backend.microphone();
    const double offset = g.MicSeconds();
    auto voice = std::make_shared<sim::BotVoice>(sung, mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
    mic.SetGenerator([voice, offset](double t) { return voice->Sample(t - offset); });
}

void StartLevel(FlowGame& g, int row, Difficulty d) {
    g.TapRow(row);
    g.Run(0.7);
    g.ClickAndStep(g.DifficultyButton(row, d));
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 2.0));
}

TEST(Feedback, IndicatorWhilePlayingChartAfterAWinAndBestFiguresInTheTable) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    UIPitchIndicator& indicator = *g.scene.widgets.pitchIndicator;
    UIRunResult& result = *g.scene.widgets.runResult;
    StartLevel(g, 0, Difficulty::Kids);
    g.SingCurrentLevel();

    // While the bot sings: the heard note by name, close to the gap's note, beside the fish and
    // clear of its eye (to its left); gone while the fish is silent before the first phrase.
    int shown = 0, inTune = 0, frames = 0;
    float maxOpacityBeforeVoice = 0;
    bool voiced = false;
    ASSERT_TRUE(g.RunUntil(
        [&] {
            ++frames;
            voiced = voiced || indicator.heardMidi() > 0;
            if (!voiced) maxOpacityBeforeVoice = std::max(maxOpacityBeforeVoice, indicator.opacity());
            if (indicator.opacity() >= 1) {
                ++shown;
                EXPECT_FALSE(indicator.noteText().empty());
                const Rect box = indicator.bounds();
                EXPECT_LT(box.xMax, g.puffkin().transform().position().x);
                EXPECT_NEAR(box.center().y, g.puffkin().transform().position().y, 0.5f);
                if (indicator.hasTarget() && std::abs(indicator.cents()) < 30) ++inTune;
            }
            return g.state() == FlowState::LevelOver;
        },
        120));
    EXPECT_EQ(g.wins, 1);
    EXPECT_EQ(maxOpacityBeforeVoice, 0.0f);
    EXPECT_GT(shown, frames / 4);
    EXPECT_GT(inTune, shown / 2);
    g.Run(0.1);
    EXPECT_EQ(indicator.opacity(), 0.0f);  // the level is over

    // The banner's chart shows this run and its figures.
    UIRunChart& chart = *result._chart;
    EXPECT_TRUE(chart.gameObject().activeInHierarchy());
    const RunRecorder& recorder = *g.scene.gameplay.recorder;
    ASSERT_EQ(chart.record(), &recorder.record());
    EXPECT_TRUE(recorder.record().won);
    EXPECT_FALSE(recorder.record().gaps.empty());
    EXPECT_EQ(chart._onNoteText->text, UIRunChart::OnNoteLine(recorder.figures()));
    EXPECT_EQ(chart._onNoteText->text.rfind("On the note: ", 0), 0u);
    EXPECT_NE(chart._latenessText->text.find(" s "), std::string::npos);
    EXPECT_FALSE(result._practiceButton->gameObject().activeSelf());  // only after a loss
    const Rect c = chart.bounds();
    const Rect screen = ScreenService::ScreenRectWorld();
    EXPECT_TRUE(screen.Contains(c.min()) && screen.Contains(c.max()));

    // Back in the menu the row's Kids button carries the best figures.
    g.ClickAndStep(*g.ui().inGame()->quitButton());
    EXPECT_FALSE(chart.gameObject().activeInHierarchy());
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 3.0));
    const std::string id = g.game().levelContainers()[0]->GetUniqueId(Difficulty::Kids);
    const SaveGame::BestFigures best = g.scene.gameplay.saveGame->GetBestFigures(id);
    ASSERT_TRUE(best.hasOnNote);
    EXPECT_EQ(best.onNotePercent, int(std::lround(recorder.figures().onNoteShare * 100)));
    UILevelCellView* row = g.Row(0);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->_bestTexts[0], nullptr);
    EXPECT_EQ(row->_bestTexts[0]->text, FormatBestFigures(best));
    EXPECT_EQ(row->_bestTexts[1]->text, "");

    // The top menu's toggle hides the indicator, and the choice is kept.
    Button* toggle = nullptr;
    if (GameObject* o = g.ui().upperButtonContainer()->gameObject().FindChild("PitchIndicatorToggle"))
        toggle = o->GetComponent<Button>();
    ASSERT_NE(toggle, nullptr);
    g.Run(1.0);
    g.ClickAndStep(*toggle);
    EXPECT_FALSE(indicator.enabled());
    EXPECT_EQ(g.store.GetInt(SaveGame::kPitchIndicatorHidden, 0), 1);
    g.ClickAndStep(g.DifficultyButton(0, Difficulty::Kids));
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 2.0));
    g.SingCurrentLevel();
    float seen = 0;
    g.RunUntil(
        [&] {
            seen = std::max(seen, indicator.opacity());
            return false;
        },
        15);
    EXPECT_EQ(seen, 0.0f);
}

TEST(Feedback, TheSteeringToggleIsKeptAndTakenByTheNextLevel) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    Button* toggle = nullptr;
    TextLabel* caption = nullptr;
    if (GameObject* o = g.ui().upperButtonContainer()->gameObject().FindChild("SteeringToggle")) {
        toggle = o->GetComponent<Button>();
        if (GameObject* c = o->FindChild("Caption")) caption = c->GetComponent<TextLabel>();
    }
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(caption, nullptr);
    const bool byDefault = SaveGame::kQuickSteeringByDefault;
    EXPECT_EQ(caption->text, byDefault ? UISteeringToggle::kQuick : UISteeringToggle::kSteady);
    g.ClickAndStep(*toggle);
    EXPECT_EQ(caption->text, byDefault ? UISteeringToggle::kSteady : UISteeringToggle::kQuick);
    EXPECT_EQ(g.store.GetInt(SaveGame::kQuickSteering, -1), byDefault ? 0 : 1);
    StartLevel(g, 0, Difficulty::Kids);
    EXPECT_EQ(g.game().steering(), byDefault ? GameController::Steering::Steady : GameController::Steering::Quick);
    // Sung through in that mode, the level is won.
    g.SingCurrentLevel();
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 120));
    EXPECT_EQ(g.wins, 1);
}

TEST(Feedback, ALossShowsTheChartWithTheCrashAndOffersToPractiseThatPhrase) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    StartLevel(g, 0, Difficulty::Normal);
    sim::BotPlan plan;
    plan.wrongObstacle = 9;  // the second obstacle of the second phrase, sung two lanes off
    SingWith(g, plan);
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 120));
    ASSERT_EQ(g.fails, 1);
    UIRunResult& result = *g.scene.widgets.runResult;
    const RunRecorder& recorder = *g.scene.gameplay.recorder;
    EXPECT_TRUE(result._chart->gameObject().activeInHierarchy());
    EXPECT_FALSE(recorder.record().won);
    EXPECT_TRUE(recorder.record().finished);
    EXPECT_EQ(recorder.crashedObstacle(), 9);
    const auto& marks = recorder.record().marks;
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(),
                            [](const RunRecord::Mark& m) { return m.kind == RunRecord::MarkKind::Crash; }));

    // The practice starts at that phrase, not at the song's beginning.
    Button& practice = *result._practiceButton;
    ASSERT_TRUE(practice.gameObject().activeSelf());
    const std::int32_t from = result.practiceFrom();
    EXPECT_GT(from, 0);
    EXPECT_EQ(from, g.game().PracticeStartForObstacle(9));
    // The keyboard reaches it as a third choice after "Play again" and "Menu".
    KeyboardControls& keys = *g.scene.keyboard;
    EXPECT_EQ(keys.FocusedButton(), g.ui().inGame()->replayButton());
    for (Key k : {Key::Right, Key::Right}) {
        g.backend.PressKey(k);
        g.Frame();
    }
    EXPECT_EQ(keys.FocusedButton(), &practice);
    g.backend.PressKey(Key::Right);
    g.Frame();
    EXPECT_EQ(keys.FocusedButton(), g.ui().inGame()->replayButton());
    g.backend.PressKey(Key::Left);
    g.Frame();
    EXPECT_EQ(keys.FocusedButton(), &practice);

    g.ClickAndStep(practice);
    // Still playing a moment later: the fish reset for the practice does not meet the obstacle
    // being cleared.
    g.Run(0.5);
    EXPECT_TRUE(g.game().isRunning());
    EXPECT_TRUE(g.game().isPractice());
    EXPECT_GE(g.game().nextMarkIndex(), from);
    EXPECT_FALSE(g.ui().failText()->gameObject().activeSelf());
    EXPECT_FALSE(practice.gameObject().activeSelf());
    EXPECT_TRUE(recorder.record().practice);
}

Rect Union(const std::vector<Renderer*>& rs) {
    Rect u{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Renderer* r : rs) {
        const Rect b = r->bounds();
        u = {std::min(u.xMin, b.xMin), std::min(u.yMin, b.yMin), std::max(u.xMax, b.xMax), std::max(u.yMax, b.yMax)};
    }
    return u;
}

bool Inside(const Rect& inner, const Rect& outer) {
    return inner.xMin >= outer.xMin - 1e-3f && inner.xMax <= outer.xMax + 1e-3f && inner.yMin >= outer.yMin - 1e-3f &&
           inner.yMax <= outer.yMax + 1e-3f;
}

// At every screen shape: the indicator stays on the screen, behind the fish's tail (its eye is at
// the front) and under the obstacles; the chart after the level stays on the screen and clear of
// the banner's buttons.
TEST(Feedback, IndicatorAndChartKeepClearAtEveryShape) {
    struct Shape {
        int w, h;
    };
    for (const Shape shape :
         {Shape{1280, 720}, Shape{720, 1280}, Shape{1024, 768}, Shape{2532, 1170}, Shape{800, 1280}}) {
        SCOPED_TRACE(testing::Message() << shape.w << "x" << shape.h);
        FlowGame g;
        g.backend.Resize(shape.w, shape.h);
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        g.Build();
        g.ReachMenuAsReturningPlayer();
        g.Run(1.0);
        StartLevel(g, 0, Difficulty::Kids);
        g.SingCurrentLevel();
        UIPitchIndicator& indicator = *g.scene.widgets.pitchIndicator;
        const Rect screen = ScreenService::ScreenRectWorld();
        int checked = 0;
        ASSERT_TRUE(g.RunUntil(
            [&] {
                if (indicator.opacity() > 0 && g.puffkin().state() == Puffkin::State::Imploded) {
                    ++checked;
                    std::vector<Renderer*> fish;
                    g.puffkin().gameObject().GetComponentsInChildren<Renderer>(fish);
                    const Rect box = indicator.bounds();
                    EXPECT_TRUE(Inside(box, screen));
                    EXPECT_LT(box.xMax, Union(fish).xMin);
                    for (const Obstacle* o : g.game().obstacles()) {
                        std::vector<Renderer*> parts;
                        o->gameObject().GetComponentsInChildren<Renderer>(parts);
                        for (const Renderer* r : parts) EXPECT_LT(indicator.sortingOrder(), r->sortingOrder());
                    }
                }
                return g.state() == FlowState::LevelOver;
            },
            120));
        EXPECT_GT(checked, 60);
        g.Run(2.0);
        UIRunResult& result = *g.scene.widgets.runResult;
        const Rect chart = result._chart->bounds();
        EXPECT_TRUE(Inside(chart, screen));
        for (const Button* b : {g.ui().inGame()->replayButton(), g.ui().inGame()->quitButton()})
            EXPECT_FALSE(chart.Overlaps(b->HitRect())) << b->gameObject().name();
        const UISuccess& banner = *g.ui().successText();
        for (const Renderer* r :
             std::initializer_list<const Renderer*>{banner._text, banner._star1, banner._star2, banner._star3})
            EXPECT_FALSE(chart.Overlaps(r->bounds())) << r->gameObject().name();
        EXPECT_TRUE(banner._star2->gameObject().activeInHierarchy());
        if (const GameObject* ribbon = banner._text->gameObject().FindChild("Ribbon")) {
            EXPECT_FALSE(chart.Overlaps(ribbon->GetComponent<Image>()->bounds()));
        }
    }
}

}  // namespace
}  // namespace puffkin::flowtest
