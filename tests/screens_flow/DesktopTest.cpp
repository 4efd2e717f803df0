// The desktop player's side of the screens: the keyboard (Enter, Space, Escape, arrows, Tab), the
// title's line when no microphone records, and a window that changes size while panels are shown,
// parked or sliding.
#include "FlowFixture.h"
#include "screens/KeyboardControls.h"
#include "screens/UIQuestion.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

void Key(FlowGame& g, puffkin::Key k) {
    g.backend.PressKey(k);
    g.Frame();
}

// ---- keyboard ----

// Escape asks; a second Escape (no) stays, Escape then Enter (yes) quits once the panel has left.
void ExpectEscapeAsksBeforeQuitting(FlowGame& g) {
    UIQuestion& question = *g.ui().question();
    Key(g, puffkin::Key::Escape);
    EXPECT_FALSE(g.engine.QuitRequested());
    ASSERT_TRUE(question.isWaitingForAnswer());
    EXPECT_EQ(question.question(), UIQuestion::kQuit);
    g.Run(0.6);
    Key(g, puffkin::Key::Escape);
    EXPECT_FALSE(question.isWaitingForAnswer());
    g.Run(1.0);
    EXPECT_FALSE(g.engine.QuitRequested());
    EXPECT_FALSE(question.gameObject().activeSelf());

    Key(g, puffkin::Key::Escape);
    ASSERT_TRUE(question.isWaitingForAnswer());
    g.Run(0.6);
    Key(g, puffkin::Key::Enter);
    EXPECT_TRUE(g.RunUntil([&] { return g.engine.QuitRequested(); }, 1.0));
}

TEST(Keyboard, EnterOnTheTitlePlaysAndEscapeThereAsksBeforeLeaving) {
    for (puffkin::Key press : {puffkin::Key::Enter, puffkin::Key::Space}) {
        FlowGame g;
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        g.Build();
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        Key(g, press);
        EXPECT_FALSE(g.ui().playButton()->gameObject().activeSelf());
        EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
        EXPECT_FALSE(g.engine.QuitRequested());
    }
    FlowGame g;
    g.Build();
    // Keys during the intro do nothing; on the title Escape asks, and quits on yes.
    Key(g, puffkin::Key::Enter);
    Key(g, puffkin::Key::Escape);
    EXPECT_FALSE(g.engine.QuitRequested());
    ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
    // While it asks, the play button beneath the panel takes no click.
    Key(g, puffkin::Key::Escape);
    g.Run(0.6);
    g.ClickAndStep(*g.ui().playButton());
    g.Run(0.5);
    EXPECT_TRUE(g.ui().question()->isWaitingForAnswer());
    EXPECT_EQ(g.state(), FlowState::Title);
    Key(g, puffkin::Key::Escape);
    g.Run(1.0);
    ExpectEscapeAsksBeforeQuitting(g);
}

TEST(Keyboard, TheQuestionTakesEnterForTheFocusedAnswerAndEscapeForNo) {
    struct Case {
        const char* name;
        std::vector<puffkin::Key> keys;
        bool accepted;
    };
    const Case cases[] = {
        {"Enter: yes", {puffkin::Key::Enter}, true},
        {"right, Enter: no", {puffkin::Key::Right, puffkin::Key::Enter}, false},
        {"right, left, Space: yes", {puffkin::Key::Right, puffkin::Key::Left, puffkin::Key::Space}, true},
        {"Escape: no", {puffkin::Key::Escape}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowGame g;
        g.Build();
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        Key(g, puffkin::Key::Enter);
        ASSERT_TRUE(g.RunUntilState(FlowState::CalibrationQuestion, 2.0));
        g.Run(0.6);  // the panel has landed
        for (size_t i = 0; i + 1 < c.keys.size(); ++i) Key(g, c.keys[i]);
        // The ring shows the answer Enter would give once an arrow has been used.
        if (c.keys.size() > 1) {
            ASSERT_NE(g.scene.keyboard->_ring, nullptr);
            Button* focused = g.scene.keyboard->FocusedButton();
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(g.scene.keyboard->_ring->visible);
            EXPECT_TRUE(g.scene.keyboard->_ring->target == focused->HitRect());
        }
        Key(g, c.keys.back());
        if (c.accepted) {
            EXPECT_TRUE(g.RunUntilState(FlowState::FirstCalibration, 2.0));
            EXPECT_TRUE(g.save().WasCalibrationQuestionAsked());
        } else {
            EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
            EXPECT_FALSE(g.save().WasCalibrationQuestionAsked());
        }
    }
}

TEST(Keyboard, ArrowsWalkTheTableAndEnterStartsTheFocusedDifficulty) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    ASSERT_GE(g.table().levelsData().size(), 3u);
    KeyboardControls& keys = *g.scene.keyboard;
    EXPECT_FALSE(keys._ring->visible);  // no ring for a player who has not used a key

    Key(g, puffkin::Key::Down);  // opens the first row
    g.Run(0.6);
    EXPECT_EQ(keys.focusedRow(), 0);
    EXPECT_TRUE(g.table().levelsData()[0].isExpanded);
    Key(g, puffkin::Key::Down);
    Key(g, puffkin::Key::Down);
    Key(g, puffkin::Key::Up);
    g.Run(0.6);
    EXPECT_EQ(keys.focusedRow(), 1);
    EXPECT_TRUE(g.table().levelsData()[1].isExpanded);
    EXPECT_FALSE(g.table().levelsData()[0].isExpanded);
    Key(g, puffkin::Key::Right);
    Key(g, puffkin::Key::Right);
    Key(g, puffkin::Key::Right);  // stops at Maestro
    Key(g, puffkin::Key::Left);
    EXPECT_EQ(keys.focusedDifficulty(), Difficulty::Normal);
    g.Frame();
    Button& normal = g.DifficultyButton(1, Difficulty::Normal);
    EXPECT_EQ(keys.FocusedButton(), &normal);
    EXPECT_TRUE(keys._ring->visible);
    EXPECT_TRUE(keys._ring->target == normal.HitRect());

    Key(g, puffkin::Key::Enter);
    EXPECT_EQ(g.menu().selectedLevelIdx(), 1);
    EXPECT_EQ(g.menu().selectedDifficulty(), Difficulty::Normal);
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 2.0));
    EXPECT_FALSE(keys._ring->visible);

    // Escape cancels the level, Enter on its banner plays again, Escape from the banner goes back.
    Key(g, puffkin::Key::Escape);
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 1.0));
    EXPECT_EQ(g.cancels, 1);
    Key(g, puffkin::Key::Enter);
    EXPECT_EQ(g.restarts, 1);
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    Key(g, puffkin::Key::Escape);
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 1.0));
    Key(g, puffkin::Key::Escape);
    EXPECT_EQ(g.quits, 1);
    EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 3.0));
    EXPECT_FALSE(g.engine.QuitRequested());
}

TEST(Keyboard, TabReachesTheMenuButtonsAndEscapeLeavesTheCalibration) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);  // the menu buttons have faded in
    KeyboardControls& keys = *g.scene.keyboard;
    Key(g, puffkin::Key::Tab);
    EXPECT_EQ(keys.FocusedButton(), g.ui().calibrationButton()->button());
    Key(g, puffkin::Key::Down);
    EXPECT_EQ(keys.FocusedButton(), g.ui().tutorialButton()->button());
    Key(g, puffkin::Key::Up);
    Key(g, puffkin::Key::Enter);
    ASSERT_TRUE(g.RunUntilState(FlowState::MenuCalibration, 2.0));
    g.Run(0.6);
    Key(g, puffkin::Key::Escape);
    EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 3.0));
    EXPECT_FALSE(g.ui().calibration()->isOpen());
    EXPECT_FALSE(g.engine.QuitRequested());
    // Escape in the menu asks before leaving the game.
    g.Run(1.0);
    ExpectEscapeAsksBeforeQuitting(g);
}

// ---- the microphone line on the title ----

TEST(MicrophoneNotice, TheTitleSaysWhenNoMicrophoneRecordsAndHowToChooseOne) {
    for (bool available : {true, false}) {
        SCOPED_TRACE(available ? "microphone" : "no microphone");
        FlowGame g;
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        g.backend.microphone().SetAvailable(available);
        g.backend.microphone().SetDeviceName("default");
        g.Build();
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        g.Run(1.1);
        TextLabel* notice = g.ui().micNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->gameObject().activeInHierarchy(), !available);
        if (!available) {
            EXPECT_NE(notice->text.find("No microphone found"), std::string::npos);
            EXPECT_NE(notice->text.find("--mic NAME"), std::string::npos);
            EXPECT_NE(notice->text.find("--list-mics"), std::string::npos);
            EXPECT_NEAR(notice->alpha(), 1.0f, 1e-3);
            // One line that fits the screen.
            EXPECT_LT(notice->bounds().width(), ScreenService::ScreenSizeWorld().x);
        }
        // The game still starts; the line leaves with the title.
        g.ClickAndStep(*g.ui().playButton());
        EXPECT_FALSE(notice->gameObject().activeInHierarchy());
        EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    }
}

TEST(MicrophoneNotice, ANamedDeviceThatCannotBeOpenedIsNamed) {
    HeadlessMicrophone mic;
    mic.SetAvailable(false);
    mic.SetDeviceName("USB Headset");
    const std::string text = UIController::MicrophoneNoticeText(mic);
    EXPECT_NE(text.find("\"USB Headset\""), std::string::npos);
    EXPECT_NE(text.find("--list-mics"), std::string::npos);
    mic.SetAvailable(true);
    ASSERT_TRUE(mic.Start(1, 16000));
    EXPECT_TRUE(UIController::MicrophoneNoticeText(mic).empty());
}

TEST(MicrophoneNotice, ALevelWhoseMicrophoneIsPulledOutSaysSoAndWaitsForIt) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    ASSERT_TRUE(g.StartFirstSong(LevelContainerSO::Difficulty::Kids));
    g.SingCurrentLevel();
    g.Run(3.0);
    TextLabel* banner = g.ui().micLost();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->gameObject().activeInHierarchy());

    HeadlessMicrophone& mic = g.backend.microphone();
    mic.Unplug();
    g.Run(0.1);
    EXPECT_TRUE(g.game().pausedForMicrophone());
    EXPECT_TRUE(banner->gameObject().activeInHierarchy());
    EXPECT_EQ(banner->text, "Microphone disconnected");
    EXPECT_LT(banner->bounds().width(), ScreenService::ScreenSizeWorld().x);
    // Long enough to have lost the level twice over if it were still running.
    g.Run(15.0);
    EXPECT_TRUE(g.game().isRunning());
    EXPECT_FALSE(g.ui().failText()->gameObject().activeInHierarchy());
    EXPECT_EQ(g.game().speed(), 0.0f);

    mic.Plug();
    g.Run(1.2);
    EXPECT_FALSE(g.game().pausedForMicrophone());
    EXPECT_FALSE(banner->gameObject().activeInHierarchy());
    EXPECT_GT(g.game().speed(), 0.0f);
    EXPECT_EQ(mic.LossCount(), 1);
    // Cancelling while it waits leaves no banner behind.
    mic.Unplug();
    g.Run(0.1);
    ASSERT_TRUE(banner->gameObject().activeInHierarchy());
    g.game().CancelGame();
    g.Run(0.1);
    EXPECT_FALSE(banner->gameObject().activeInHierarchy());
}

// ---- resizing ----

float RestX(UILevelsTable& t) { return t.gameObject().GetComponent<LayoutRect>()->LayoutRectWorld().center().x; }

// Where the menu puts its pieces for the current width.
void ExpectMenuLaidOutForTheScreen(FlowGame& g) {
    const Rect screen = ScreenService::ScreenRectWorld();
    const float W = screen.width();
    UILevelsTable& t = g.table();
    EXPECT_NEAR(RestX(t), screen.xMin + 0.75f * W, 1e-3);
    EXPECT_NEAR(t.transform().position().x, RestX(t), 1e-3);
    EXPECT_NEAR(t.originalPosition().x, RestX(t), 1e-3);
    EXPECT_NEAR(g.ui().logo()->transform().position().x, -W / 4, 1e-3);
    EXPECT_NEAR(g.ui().tutorialButton()->transform().position().x, -W / 4, 1e-3);
    EXPECT_NEAR(g.puffkin().transform().position().x, -W / 4, 1e-3);
}

TEST(Resize, TheMenuFollowsANewWindowSize) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    const Rect before = ScreenService::ScreenRectWorld();
    const float topFromEdge = g.ui().upperButtonContainer()->transform().position().x - before.xMin;
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{2560, 1080}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        g.backend.Resize(w, h);
        g.Run(0.1);
        EXPECT_FALSE(g.ui().isRelayoutPending());
        ExpectMenuLaidOutForTheScreen(g);
        const Rect screen = ScreenService::ScreenRectWorld();
        EXPECT_NEAR(g.ui().upperButtonContainer()->transform().position().x - screen.xMin, topFromEdge, 1e-3);
        EXPECT_NEAR(g.table().transform().position().y, g.table().originalPosition().y, 1e-3);
        // The question panel stays parked above the screen.
        EXPECT_GT(g.ui().question()->transform().position().y, screen.yMax);
        EXPECT_EQ(g.state(), FlowState::Menu);
    }
}

TEST(Resize, ParkedPanelsStayParkedAndComeBackToTheNewPlace) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    ASSERT_TRUE(g.StartFirstSong(Difficulty::Kids, 0.6));
    g.Run(0.6);

    g.backend.Resize(1440, 1080);
    g.Frame();
    const Rect screen = ScreenService::ScreenRectWorld();
    UILevelsTable& t = g.table();
    // Parked above the screen, at the new x, while the level runs.
    EXPECT_GT(t.transform().position().y - t.originalPosition().y, screen.height() * 0.9f);
    EXPECT_NEAR(t.transform().position().x, RestX(t), 1e-3);
    EXPECT_NEAR(g.ui().inGame()->cancelButton()->transform().position().x, screen.xMin + 0.75f, 1e-3);
    EXPECT_NEAR(g.ui().inGame()->forwardButton()->transform().position().x, screen.xMax - 0.75f, 1e-3);
    // The bonus row is shown: at its resting place.
    UIBonuses& row = *g.ui().inGame()->bonuses();
    EXPECT_NEAR(row.transform().position().y, row.originalPosition().y, 1e-3);

    // Back in the menu everything rests where the new size puts it.
    g.Silence();
    Key(g, puffkin::Key::Escape);
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 1.0));
    g.ClickAndStep(*g.ui().inGame()->quitButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 3.0));
    g.Run(1.0);
    ExpectMenuLaidOutForTheScreen(g);
    // The bonus row went back to its parked place above the screen's top.
    EXPECT_NEAR(row.transform().position().y, row.originalPosition().y + screen.height() / 10, 1e-3);
}

TEST(Resize, ASlideRunningAtTheResizeEndsAndThenTakesTheNewPlace) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
    g.ClickAndStep(*g.ui().playButton());
    UILevelsTable& t = g.table();
    // The table starts dropping in 0.5 s after the press; resize while it is on its way.
    ASSERT_TRUE(g.RunUntil([&] { return g.engine.Tweens().IsTweening(t.gameObject()); }, 1.0));
    g.Run(0.15);
    const float oldRestY = t.originalPosition().y;
    g.backend.Resize(1440, 1080);
    std::vector<float> ys;
    while (g.engine.Tweens().IsTweening(t.gameObject())) {
        g.Frame();
        ys.push_back(t.transform().position().y);
        ASSERT_LT(ys.size(), 120u);
    }
    ASSERT_GE(ys.size(), 3u);
    // The slide went on downwards to its end instead of jumping.
    for (size_t i = 1; i + 1 < ys.size(); ++i) EXPECT_LT(std::fabs(ys[i] - ys[i - 1]), 1.0f);
    g.Frame();
    EXPECT_NEAR(t.transform().position().y, oldRestY, 1e-3);
    EXPECT_NEAR(t.transform().position().x, RestX(t), 1e-3);
    EXPECT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    g.Run(1.0);
    ExpectMenuLaidOutForTheScreen(g);
}

TEST(Resize, TheCalibrationPanelStaysWholeOnANarrowScreen) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    g.ClickAndStep(*g.ui().calibrationButton()->button());
    ASSERT_TRUE(g.RunUntilState(FlowState::MenuCalibration, 2.0));
    g.Run(1.0);
    UICalibration& cal = *g.ui().calibration();
    const float restY = cal.panel()->transform().position().y;
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1080, 1080}, std::pair{2560, 1080}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        g.backend.Resize(w, h);
        g.Run(0.1);
        const Rect screen = ScreenService::ScreenRectWorld();
        const Transform& panel = cal.panel()->transform();
        const float half = UICalibration::kPanelWidth / 2 * panel.lossyScale().x;
        EXPECT_GE(panel.position().x - half, screen.xMin);
        EXPECT_LE(panel.position().x + half, screen.xMax);
        EXPECT_NEAR(panel.position().y, restY, 1e-3);
        // The bars stay under the panel, at its size.
        for (UISoundBar* bar : {cal.lowestToneText(), cal.highestToneText()}) {
            EXPECT_NEAR(bar->transform().position().x, panel.position().x, 1e-3);
            EXPECT_NEAR(bar->transform().lossyScale().x, panel.lossyScale().x, 1e-4);
        }
        if (w >= 1920) {  // wide enough: right of centre, at full size, as it was built
            EXPECT_NEAR(panel.position().x, screen.center().x + 0.12f * screen.width(), 1e-3);
            EXPECT_NEAR(panel.lossyScale().x, 1.0f, 1e-4);
        }
    }
    EXPECT_EQ(g.state(), FlowState::MenuCalibration);
}

}  // namespace
}  // namespace puffkin::flowtest
