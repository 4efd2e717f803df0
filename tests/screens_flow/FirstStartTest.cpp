// The first start of the game, from the intro to the menu: the calibration question, a calibration
// sung low then high, the tutorial question, the tutorial sung to its end, the success banner
// without stars and the way back to the menu with the level table.
#include "FlowFixture.h"

namespace puffkin::flowtest {
namespace {

TEST(FirstStart, FromTheIntroThroughCalibrationAndTutorialToTheMenu) {
    FlowGame g;
    g.Build();
    UIController& ui = g.ui();

    // Intro: the title pieces fly in, no buttons; the play button fades in 0.25 s after the right
    // subtitle piece lands (1.35 s).
    g.Frame();
    EXPECT_EQ(g.state(), FlowState::Intro);
    g.Run(1.5);
    EXPECT_EQ(g.state(), FlowState::Intro);
    EXPECT_FALSE(ui.playButton()->gameObject().activeSelf());
    ASSERT_TRUE(g.RunUntilState(FlowState::Title, 0.5));
    EXPECT_NEAR(g.engine.Time(), 1.6, 0.05);
    EXPECT_EQ(g.menu().hitIdx(), 3) << "the two title pieces and the left subtitle piece each hit once";
    g.Run(1.0);

    // A double click on play: two presses in one frame, and another one while the slide runs.
    g.Click(*ui.playButton());
    g.Click(*ui.playButton());
    g.Run(0.1);
    ui.playButton()->Click();
    g.Frame();
    EXPECT_FALSE(ui.playButton()->gameObject().activeSelf());

    // 0.5 s after play: the calibration question, with the menu buttons still hidden.
    ASSERT_TRUE(g.RunUntilState(FlowState::CalibrationQuestion, 1.0));
    g.Run(0.3);
    // One slide only: the avatar rests at its play position, the logo a quarter screen to the left.
    EXPECT_NEAR(g.puffkin().transform().position().x, g.puffkin().playPosition().x, 1e-4f);
    EXPECT_NEAR(ui.logo()->transform().position().x, -ScreenService::ScreenSizeWorld().x / 4, 1e-4f);
    UIQuestion& question = *ui.question();
    EXPECT_EQ(question.question(), UIQuestion::kCallibration);
    EXPECT_FALSE(ui.calibrationButton()->isShown());
    EXPECT_FALSE(ui.tutorialButton()->isShown());
    EXPECT_FALSE(g.table().gameObject().activeSelf() &&
                 g.table().transform().position().y < ScreenService::ScreenRectWorld().yMax);
    g.Run(0.3);  // the panel settles
    EXPECT_FALSE(g.save().WasCalibrationQuestionAsked());

    // Accept: the flag is stored before the calibration starts.
    g.ClickAndStep(*question._okButton);
    ASSERT_TRUE(g.RunUntilState(FlowState::FirstCalibration, 1.0));
    EXPECT_TRUE(g.save().WasCalibrationQuestionAsked());
    UICalibration& calibration = *ui.calibration();
    ASSERT_TRUE(g.RunUntil([&] { return calibration.isMeasuring(); }, 2.0));
    EXPECT_EQ(g.save().GetLowestTone(), -1);
    EXPECT_EQ(g.save().GetHighestTone(), -1);

    // A low tone until the lower bar is full, then a high one.
    g.Sing(48);
    ASSERT_TRUE(g.RunUntil([&] { return calibration.state() == UICalibration::State::HighestTone; }, 8.0));
    EXPECT_EQ(g.save().GetLowestTone(), -1) << "stored only with the high tone";
    g.Sing(64);
    ASSERT_TRUE(g.RunUntil([&] { return calibration.state() == UICalibration::State::Done; }, 8.0));
    g.Silence();
    EXPECT_EQ(g.save().GetLowestTone(), 48);
    EXPECT_EQ(g.save().GetHighestTone(), 64);
    g.Run(0.3);
    g.ClickAndStep(*calibration._okButton);

    // The screen closes, then the tutorial question comes.
    ASSERT_TRUE(g.RunUntilState(FlowState::TutorialQuestion, 2.0));
    EXPECT_EQ(question.question(), UIQuestion::kTutorial);
    g.Run(0.6);
    g.ClickAndStep(*question._okButton);

    // The tutorial starts once the panel has gone, without the bonus row or the in-game buttons,
    // and the table stays parked above the screen.
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    EXPECT_TRUE(g.game().isCurrentLevelTutorial());
    g.SingCurrentLevel();
    UIInGame& inGame = *ui.inGame();
    EXPECT_FALSE(inGame.bonuses()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.forwardButton()->gameObject().activeSelf());
    EXPECT_GT(g.table().transform().position().y, ScreenService::ScreenRectWorld().yMax);

    // Sung to the end: the success banner shows the tutorial line and no stars.
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 120.0)) << "fails: " << g.fails;
    EXPECT_EQ(g.wins, 1);
    EXPECT_EQ(g.fails, 0);
    g.Run(1.5);
    UISuccess& success = *ui.successText();
    EXPECT_TRUE(success.gameObject().activeSelf());
    EXPECT_TRUE(success._tutorialText->gameObject().activeSelf());
    EXPECT_FALSE(success._star1->gameObject().activeSelf());
    EXPECT_FALSE(success._star2->gameObject().activeSelf());
    EXPECT_FALSE(success._star3->gameObject().activeSelf());
    EXPECT_TRUE(inGame.replayButton()->gameObject().activeSelf());
    EXPECT_TRUE(inGame.quitButton()->gameObject().activeSelf());
    const auto lines = g.AnalyticsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level_complete\tTutorial"), std::string::npos);

    // Quit: the menu, with the level table dropped in and the menu buttons fading in.
    g.ClickAndStep(*inGame.quitButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    EXPECT_TRUE(g.table().gameObject().activeSelf());
    EXPECT_FALSE(success.gameObject().activeSelf());
    g.Run(1.5);
    EXPECT_TRUE(ui.calibrationButton()->isShown());
    EXPECT_TRUE(ui.tutorialButton()->isShown());
    EXPECT_NEAR(ui.calibrationButton()->alpha(), 1.0f, 1e-3f);
    EXPECT_GE(g.list().rowViews().size(), 1u);

    const std::vector<std::string> expected{
        "intro",      "title", "calibration question", "first calibration", "tutorial question", "playing",
        "level over", "menu"};
    EXPECT_EQ(g.probe->historyNames(), expected);
    // The range sung stays stored.
    EXPECT_EQ(g.save().GetLowestTone(), 48);
    EXPECT_EQ(g.save().GetHighestTone(), 64);
}

}  // namespace
}  // namespace puffkin::flowtest
