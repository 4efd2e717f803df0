// The menu flow after the first start: the menu buttons, a level lost, cancelled, replayed and
// quit, the calibration opened from the menu, the answers that decline the first-start questions,
// and the buttons that leave the state alone.
#include "FlowFixture.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

// Time at which a fading menu button starts to show (its opacity leaves 0), or -1.
struct FadeWatch {
    double calibration = -1, tutorial = -1, exit = -1;
    void Sample(FlowGame& g) {
        const double t = g.engine.Time();
        auto seen = [t](double& at, UIButtonTransparencyController* b) {
            if (b && at < 0 && b->alpha() > 0) at = t;
        };
        seen(calibration, g.ui().calibrationButton());
        seen(tutorial, g.ui().tutorialButton());
        seen(exit, g.ui().exitButton());
    }
};

TEST(LaterStart, NoQuestionAndTheMenuButtonsFadeInInOrder) {
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows ? "windows" : "elsewhere");
        FlowGame g;
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        GameSceneOptions options;
        options.isWindows = windows;
        g.Build(FreshContent(SharedContent()), options);
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        g.Run(0.5);
        EXPECT_FALSE(g.ui().calibrationButton()->isShown());

        g.ClickAndStep(*g.ui().playButton());
        const double pressed = g.engine.Time();
        FadeWatch watch;
        bool questionSeen = false;
        for (int i = 0; i < 120; ++i) {
            g.Frame();
            watch.Sample(g);
            questionSeen = questionSeen || g.ui().question()->gameObject().activeSelf();
        }
        EXPECT_FALSE(questionSeen);
        EXPECT_EQ(g.state(), FlowState::Menu);
        // The maker credit has faded 0.5 s after the press; the calibration button starts then, the
        // tutorial one 0.15 s later and the exit button (Windows only) 0.3 s later.
        EXPECT_NEAR(watch.calibration - pressed, 0.5, 0.05);
        EXPECT_NEAR(watch.tutorial - watch.calibration, 0.15, 0.04);
        EXPECT_FALSE(g.ui().gameBy()->gameObject().activeSelf());
        if (windows) {
            EXPECT_NEAR(watch.exit - watch.calibration, 0.3, 0.04);
            EXPECT_FALSE(g.ui().upperButtonContainer()->gameObject().activeSelf());
            // The exit button quits the application.
            g.ClickAndStep(*g.ui().exitButton()->button());
            EXPECT_TRUE(g.engine.QuitRequested());
        } else {
            EXPECT_LT(watch.exit, 0);
            EXPECT_TRUE(g.ui().upperButtonContainer()->gameObject().activeSelf());
            // The privacy-policy button opens the page and leaves the menu as it was.
            g.Run(0.6);
            g.ClickAndStep(*g.ui().upperButtonContainer()->_privacyPolicyButton);
            ASSERT_EQ(g.backend.openedUrls().size(), 1u);
            EXPECT_EQ(g.backend.openedUrls()[0], g.ui().upperButtonContainer()->_privacyPolicyUrl);
            g.Run(0.5);
            EXPECT_EQ(g.state(), FlowState::Menu);
        }
        const std::vector<std::string> expected{"intro", "title", "menu"};
        EXPECT_EQ(g.probe->historyNames(), expected);
    }
}

// A returning player opens the first row and picks Kids; silence lets the avatar inflate into the
// first obstacle.
void PickTheFirstKidsLevelInSilence(FlowGame& g) {
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    g.TapRow(0);
    g.Run(0.7);
    g.Silence();
    g.ClickAndStep(g.DifficultyButton(0, Difficulty::Kids));
}

TEST(MenuFlow, FailCancelReplayAndQuitBackToTheMenu) {
    FlowGame g;
    PickTheFirstKidsLevelInSilence(g);
    UIInGame& inGame = *g.ui().inGame();
    EXPECT_EQ(g.menu().selectedLevelIdx(), 0);
    EXPECT_EQ(g.menu().selectedDifficulty(), Difficulty::Kids);
    // The level starts only once the table has left the screen, 0.5 s after the click.
    g.Run(0.4);
    EXPECT_FALSE(g.game().isRunning());
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 0.3));
    EXPECT_TRUE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.forwardButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.bonuses()->gameObject().activeSelf());

    // The forward button skips the hints and the level goes on.
    g.ClickAndStep(*inGame.forwardButton());
    EXPECT_TRUE(g.game().skipSoundHintsSet());
    EXPECT_EQ(g.state(), FlowState::Playing);

    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 60.0));
    EXPECT_EQ(g.fails, 1);
    EXPECT_TRUE(g.ui().failText()->gameObject().activeSelf());
    auto lines = g.AnalyticsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level_fail\t" + g.game().currentLevelName()), std::string::npos);

    // Quit while the avatar lies pierced: 0.5 s into the return it is reset at once and inflates.
    EXPECT_EQ(g.puffkin().state(), Puffkin::State::Pierced);
    g.ClickAndStep(*inGame.quitButton());
    EXPECT_FALSE(g.ui().failText()->gameObject().activeSelf());
    g.Run(0.4);
    EXPECT_EQ(g.puffkin().state(), Puffkin::State::Pierced);
    g.Run(0.15);
    EXPECT_TRUE(g.puffkin().state() == Puffkin::State::Exploding || g.puffkin().state() == Puffkin::State::Exploded);
    EXPECT_NEAR(g.puffkin().transform().position().x, g.puffkin().playPosition().x, 1e-4f);
    EXPECT_NEAR(g.puffkin().transform().position().y, g.puffkin().playPosition().y, 1e-4f);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));

    // Again, and cancel: the cancel banner, no analytics event.
    g.Run(1.0);
    g.ClickAndStep(g.DifficultyButton(0, Difficulty::Kids));
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    g.SingCurrentLevel();
    g.Run(1.0);
    g.ClickAndStep(*inGame.cancelButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 0.2));
    EXPECT_EQ(g.cancels, 1);
    EXPECT_TRUE(g.ui().cancelText()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.forwardButton()->gameObject().activeSelf());
    EXPECT_EQ(g.AnalyticsLines().size(), 1u);

    // Replay: banners and replay/quit go, the forward and cancel buttons come back.
    g.Run(0.5);
    g.ClickAndStep(*inGame.replayButton());
    EXPECT_EQ(g.restarts, 1);
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 0.2));
    EXPECT_FALSE(g.ui().cancelText()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.replayButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.forwardButton()->gameObject().activeSelf());
    g.SingCurrentLevel();
    g.Run(1.0);

    // Cancel and quit while the avatar is alive: it glides to its play height and inflates 0.25 s
    // after the reset, without a sound of its own.
    g.ClickAndStep(*inGame.cancelButton());
    g.Silence();
    g.Run(0.3);
    g.puffkin().Implode();
    g.Run(0.2);
    g.ClickAndStep(*inGame.quitButton());
    g.Run(0.52);
    EXPECT_EQ(g.puffkin().state(), Puffkin::State::Imploded);
    g.Run(0.3);
    EXPECT_TRUE(g.puffkin().state() == Puffkin::State::Exploding || g.puffkin().state() == Puffkin::State::Exploded);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    EXPECT_FALSE(inGame.bonuses()->gameObject().activeSelf());
    EXPECT_NEAR(g.puffkin().transform().position().y, g.puffkin().playPosition().y, 1e-3f);

    // The tutorial button starts the tutorial with the bonus row and the in-game buttons.
    g.Run(1.0);
    g.ClickAndStep(*g.ui().tutorialButton()->button());
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    EXPECT_TRUE(g.game().isCurrentLevelTutorial());
    EXPECT_TRUE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.bonuses()->gameObject().activeSelf());
    EXPECT_EQ(int(inGame.bonuses()->bonuses().size()), g.game().currentLevel()->bonusCount());

    const std::vector<std::string> expected{"intro",   "title",      "menu",    "playing",    "level over", "menu",
                                            "playing", "level over", "playing", "level over", "menu",       "playing"};
    EXPECT_EQ(g.probe->historyNames(), expected);
}

// The cancel button pressed during the crash animation is too late: the loss stands, with one
// fail banner and one level_fail line, and a replay is never interrupted by a stale loss.
TEST(MenuFlow, ACancelDuringTheCrashLeavesOneLossAndAReplayRunsOn) {
    FlowGame g;
    PickTheFirstKidsLevelInSilence(g);
    UIInGame& inGame = *g.ui().inGame();
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    ASSERT_TRUE(g.RunUntil([&] { return !g.game().isRunning(); }, 60.0));
    EXPECT_EQ(g.fails, 0) << "the crash animation is still playing";
    if (inGame.cancelButton()->gameObject().activeInHierarchy()) g.ClickAndStep(*inGame.cancelButton());
    g.game().CancelGame();  // and directly, whatever the button shows
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 2.0));
    g.Run(1.5);
    EXPECT_EQ(g.fails, 1);
    EXPECT_EQ(g.cancels, 0);
    EXPECT_TRUE(g.ui().failText()->gameObject().activeSelf());
    EXPECT_FALSE(g.ui().cancelText()->gameObject().activeSelf());
    EXPECT_EQ(g.AnalyticsLines().size(), 1u);

    g.ClickAndStep(*inGame.replayButton());
    EXPECT_EQ(g.restarts, 1);
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0)) << g.probe->historyNames().back();
    g.SingCurrentLevel();
    g.Run(2.0);
    EXPECT_TRUE(g.game().isRunning());
    EXPECT_EQ(g.fails, 1);
    EXPECT_FALSE(g.ui().failText()->gameObject().activeSelf());
    EXPECT_EQ(g.AnalyticsLines().size(), 1u);
}

TEST(MenuFlow, CalibrationCancelledHalfwayGivesBackTheStoredRange) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.store.SetInt(SaveGame::kRangeLowestTone, 50);
    g.store.SetInt(SaveGame::kRangeHighestTone, 62);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);

    g.ClickAndStep(*g.ui().calibrationButton()->button());
    g.ClickAndStep(*g.ui().calibrationButton()->button());  // a second click opens nothing more
    ASSERT_TRUE(g.RunUntilState(FlowState::MenuCalibration, 1.5));
    UICalibration& calibration = *g.ui().calibration();
    ASSERT_TRUE(g.RunUntil([&] { return calibration.isMeasuring(); }, 2.0));
    // While it measures, the bars collect untransposed numbers.
    EXPECT_EQ(g.game().transposition(), 0);

    g.Sing(45);
    ASSERT_TRUE(g.RunUntil([&] { return calibration.state() == UICalibration::State::HighestTone; }, 8.0));
    EXPECT_EQ(g.save().GetLowestTone(), 50) << "stored only with the high tone";
    g.Silence();
    g.ClickAndStep(*calibration._cancelButton);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.5));
    EXPECT_EQ(g.save().GetLowestTone(), 50);
    EXPECT_EQ(g.save().GetHighestTone(), 62);
    EXPECT_FALSE(calibration.gameObject().activeSelf());
    g.Run(1.5);
    EXPECT_TRUE(g.ui().calibrationButton()->isShown());

    // Opened again and finished: the new pair is stored.
    g.ClickAndStep(*g.ui().calibrationButton()->button());
    ASSERT_TRUE(g.RunUntil([&] { return calibration.isMeasuring(); }, 2.5));
    g.Sing(47);
    ASSERT_TRUE(g.RunUntil([&] { return calibration.state() == UICalibration::State::HighestTone; }, 8.0));
    g.Sing(59);
    ASSERT_TRUE(g.RunUntil([&] { return calibration.state() == UICalibration::State::Done; }, 8.0));
    g.Silence();
    g.ClickAndStep(*calibration._okButton);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.5));
    EXPECT_EQ(g.save().GetLowestTone(), 47);
    EXPECT_EQ(g.save().GetHighestTone(), 59);

    const std::vector<std::string> expected{"intro", "title", "menu", "menu calibration", "menu", "menu calibration",
                                            "menu"};
    EXPECT_EQ(g.probe->historyNames(), expected);
}

TEST(MenuFlow, DecliningTheQuestions) {
    // The calibration declined: the menu at once, and the question comes back at the next start.
    {
        FlowGame g;
        g.Build();
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        g.ClickAndStep(*g.ui().playButton());
        ASSERT_TRUE(g.RunUntilState(FlowState::CalibrationQuestion, 1.0));
        g.Run(0.6);
        g.ClickAndStep(*g.ui().question()->_cancelButton);
        ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
        EXPECT_FALSE(g.save().WasCalibrationQuestionAsked());
        g.Run(1.2);
        EXPECT_TRUE(g.ui().calibrationButton()->isShown());
        EXPECT_TRUE(g.ui().tutorialButton()->isShown());
        const std::vector<std::string> expected{"intro", "title", "calibration question", "menu"};
        EXPECT_EQ(g.probe->historyNames(), expected);
    }
    // The calibration cancelled at once, then the tutorial declined: the menu, untransposed.
    {
        FlowGame g;
        g.Build();
        ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
        g.ClickAndStep(*g.ui().playButton());
        ASSERT_TRUE(g.RunUntilState(FlowState::CalibrationQuestion, 1.0));
        g.Run(0.6);
        g.ClickAndStep(*g.ui().question()->_okButton);
        ASSERT_TRUE(g.RunUntilState(FlowState::FirstCalibration, 1.0));
        g.Run(0.8);
        g.ClickAndStep(*g.ui().calibration()->_cancelButton);
        ASSERT_TRUE(g.RunUntilState(FlowState::TutorialQuestion, 2.0));
        EXPECT_TRUE(g.save().WasCalibrationQuestionAsked());
        EXPECT_EQ(g.save().GetLowestTone(), -1);
        g.Run(0.6);
        g.ClickAndStep(*g.ui().question()->_cancelButton);
        ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
        g.Run(1.2);
        EXPECT_TRUE(g.ui().tutorialButton()->isShown());
        const std::vector<std::string> expected{
            "intro", "title", "calibration question", "first calibration", "tutorial question", "menu"};
        EXPECT_EQ(g.probe->historyNames(), expected);
    }
}

}  // namespace
}  // namespace puffkin::flowtest

namespace puffkin::flowtest {
namespace {

TEST(MenuFlow, ADestroyedMenuLetsGoOfWhatItListenedTo) {
    FlowGame g;
    g.Build();
    g.Frame();
    GameController& gc = g.game();
    UIController& ui = g.ui();
    const std::size_t events[] = {gc.onWinGame.ListenerCount(), gc.onFailGame.ListenerCount(),
                                  gc.onCancelGame.ListenerCount(), gc.onRestartGame.ListenerCount(),
                                  gc.onQuitGame.ListenerCount()};
    const std::size_t play = ui.playButton()->onClick.ListenerCount();
    const std::size_t table = g.table().onLevelSelected.ListenerCount();
    const std::size_t calibration = ui.calibrationButton()->button()->onClick.ListenerCount();
    const std::size_t tutorial = ui.tutorialButton()->button()->onClick.ListenerCount();

    g.engine.DestroyImmediate(g.menu().gameObject());
    const std::size_t after[] = {gc.onWinGame.ListenerCount(), gc.onFailGame.ListenerCount(),
                                 gc.onCancelGame.ListenerCount(), gc.onRestartGame.ListenerCount(),
                                 gc.onQuitGame.ListenerCount()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i] + 1, events[i]) << "event " << i;
    EXPECT_EQ(ui.playButton()->onClick.ListenerCount() + 1, play);
    EXPECT_EQ(g.table().onLevelSelected.ListenerCount() + 1, table);
    EXPECT_EQ(ui.calibrationButton()->button()->onClick.ListenerCount() + 1, calibration);
    EXPECT_EQ(ui.tutorialButton()->button()->onClick.ListenerCount() + 1, tutorial);
    // The game goes on without it.
    gc.QuitGame();
    g.Run(0.5);
}

}  // namespace
}  // namespace puffkin::flowtest

namespace puffkin::flowtest {
namespace {

TEST(MenuFlow, TheLogoSideFadesWithTheMenuUnlessTheLogoIsTooWide) {
    std::vector<bool> wide;
    for (float titleHeight : {0.95f, 0.5f}) {
        SCOPED_TRACE(titleHeight);
        FlowGame g;
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        g.Build();
        UILogo& logo = *g.ui().logo();
        logo._titleRelativeHeight = titleHeight;
        g.ReachMenuAsReturningPlayer();
        g.Run(1.5);
        const bool tooWide = logo.width() > ScreenService::ScreenSizeWorld().x * 0.5f;
        wide.push_back(tooWide);
        EXPECT_EQ(g.menu().isLogoTooBig(), tooWide);
        // A wide logo has faded out during the slide; a narrow one stays beside the avatar.
        EXPECT_FLOAT_EQ(logo.titleLeft()->alpha(), tooWide ? 0.0f : 1.0f);

        g.TapRow(0);
        g.Run(0.6);
        g.Silence();
        g.ClickAndStep(g.DifficultyButton(0, LevelContainerSO::Difficulty::Kids));
        g.Run(1.1);
        EXPECT_FLOAT_EQ(logo.titleLeft()->alpha(), 0.0f);
        EXPECT_FALSE(g.ui().calibrationButton()->isShown());
        g.game().CancelGame();
        g.Frame();
        g.ClickAndStep(*g.ui().inGame()->quitButton());
        g.Run(0.6);
        EXPECT_FLOAT_EQ(logo.titleLeft()->alpha(), tooWide ? 0.0f : 1.0f) << "it never comes back when too wide";
        EXPECT_TRUE(g.ui().calibrationButton()->isShown());
    }
    EXPECT_NE(wide[0], wide[1]) << "both sizes of the logo took the same branch";
}

TEST(MenuFlow, ImpactSoundsPlayInTurn) {
    FlowGame g;
    g.Build();
    ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
    MenuController& menu = g.menu();
    ASSERT_EQ(menu._hit.size(), 3u);
    // The intro played clips 0, 1 and 2; the next impact wraps round to the first clip.
    EXPECT_EQ(menu.hitIdx(), 3);
    menu.PlayHitSound();
    EXPECT_EQ(menu.hitIdx(), 1);
    EXPECT_EQ(menu._audioSource->clip, menu._hit[0]);
    EXPECT_TRUE(menu._audioSource->IsPlaying());
    menu.PlayExplodeSound();
    EXPECT_EQ(menu._audioSource->clip, menu._explode);
}

}  // namespace
}  // namespace puffkin::flowtest

namespace puffkin::flowtest {
namespace {

// Play again pressed while the cancelled level's obstacles are still around the Puffkin: they
// are cleared before the inflated fish could touch one, so the new run does not end at once.
TEST(MenuFlow, PlayAgainRightAfterACancelBesideAnObstacleKeepsTheNewRun) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(1.0);
    UIInGame& inGame = *g.ui().inGame();
    ASSERT_TRUE(g.StartFirstSong(Difficulty::Kids));
    g.SingCurrentLevel();
    const float x = g.puffkin().transform().position().x;
    ASSERT_TRUE(g.RunUntil(
        [&] {
            for (const Obstacle* o : g.game().obstacles()) {
                const float ox = o->transform().position().x;
                if (ox <= x && x <= ox + o->size().x) return true;
            }
            return false;
        },
        40.0))
        << "no obstacle reached the Puffkin";
    g.ClickAndStep(*inGame.cancelButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 0.2));
    g.Silence();
    g.ClickAndStep(*inGame.replayButton());
    g.Run(0.5);
    EXPECT_TRUE(g.game().isRunning());
    EXPECT_EQ(g.fails, 0);
}

}  // namespace
}  // namespace puffkin::flowtest
