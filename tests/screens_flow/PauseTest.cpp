// A level that waits while the player is away (the window hidden or out of focus: a tab in the
// background, a locked phone) and the back gesture, which asks before leaving a level; and a
// platform that cannot end the program (a browser page), where nothing offers to quit.
#include "FlowFixture.h"
#include "screens/KeyboardControls.h"
#include "screens/UILevelPause.h"
#include "screens/UIQuestion.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

void Send(FlowGame& g, InputEvent::Type type) {
    InputEvent e;
    e.type = type;
    g.backend.InjectEvent(e);
    g.Frame();
}

void Key(FlowGame& g, puffkin::Key k) {
    g.backend.PressKey(k);
    g.Frame();
}

// A returning player in the first song at Kids, sung by the bot, with obstacles on the screen.
void StartSungLevel(FlowGame& g) {
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    ASSERT_TRUE(g.StartFirstSong(Difficulty::Kids));
    g.SingCurrentLevel();
    ASSERT_TRUE(g.RunUntil([&] { return !g.game().obstacles().empty(); }, 15.0));
    g.Run(0.5);
}

float FirstObstacleX(FlowGame& g) { return g.game().obstacles().front()->transform().position().x; }

TEST(LevelPause, AWindowThatLosesTheFocusPausesTheLevelUntilATapGoesOn) {
    FlowGame g;
    StartSungLevel(g);
    UILevelPause& pause = *g.scene.pause;
    const std::int32_t mark = g.game().nextMarkIndex();
    Send(g, InputEvent::Type::FocusLost);
    ASSERT_TRUE(g.game().isPaused());
    EXPECT_TRUE(pause.isShown());
    EXPECT_EQ(g.scene.keyboard->screen(), KeyboardControls::Screen::Paused);
    // Away for a while, in silence: nothing moves, nothing new comes, the fish is not lost.
    g.Silence();
    const float x = FirstObstacleX(g);
    g.Run(5.0);
    EXPECT_EQ(g.game().nextMarkIndex(), mark);
    EXPECT_FLOAT_EQ(FirstObstacleX(g), x);
    EXPECT_EQ(g.fails, 0);
    EXPECT_TRUE(g.game().isRunning());
    // A second report while paused changes nothing; the in-game buttons beneath take no tap.
    Send(g, InputEvent::Type::FocusLost);
    g.ClickAndStep(*g.ui().inGame()->cancelButton());
    EXPECT_EQ(g.cancels, 0);
    EXPECT_FALSE(g.game().isPaused()) << "the tap on the panel goes on";
    EXPECT_FALSE(pause.isShown());
    g.SingCurrentLevel();
    g.Run(1.5);
    EXPECT_GT(g.game().speed(), 0.0f);
    EXPECT_LT(FirstObstacleX(g), x);

    // Enter goes on as well; Escape on a paused level cancels it and the panel goes with it.
    Send(g, InputEvent::Type::FocusLost);
    ASSERT_TRUE(pause.isShown());
    Key(g, puffkin::Key::Enter);
    EXPECT_FALSE(g.game().isPaused());
    Send(g, InputEvent::Type::FocusLost);
    Key(g, puffkin::Key::Escape);
    g.Frame();
    EXPECT_EQ(g.cancels, 1);
    EXPECT_FALSE(pause.isShown());
    EXPECT_FALSE(g.game().isPaused());
}

TEST(LevelPause, TheBackGestureAsksBeforeLeavingTheLevel) {
    FlowGame g;
    StartSungLevel(g);
    UIQuestion& question = *g.ui().question();
    Send(g, InputEvent::Type::Back);
    ASSERT_TRUE(g.game().isPaused());
    ASSERT_TRUE(question.isWaitingForAnswer());
    EXPECT_EQ(question.question(), ScreenTexts::kLeaveLevel);
    EXPECT_FALSE(g.scene.pause->isShown()) << "the question alone, not the pause panel under it";
    const float x = FirstObstacleX(g);
    g.Run(0.6);
    // No: the level goes on where it was.
    g.ClickAndStep(*question._cancelButton);
    g.Run(0.6);
    EXPECT_FALSE(g.game().isPaused());
    EXPECT_TRUE(g.game().isRunning());
    g.Run(1.0);
    EXPECT_LT(FirstObstacleX(g), x);
    EXPECT_EQ(g.quits, 0);

    // Yes: back to the menu, the level stopped, no banner, the in-game buttons gone.
    Send(g, InputEvent::Type::Back);
    ASSERT_TRUE(question.isWaitingForAnswer());
    Send(g, InputEvent::Type::Back);  // a second gesture while it asks changes nothing
    g.Run(0.6);
    g.ClickAndStep(*question._okButton);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 3.0));
    EXPECT_EQ(g.quits, 1);
    EXPECT_EQ(g.cancels + g.fails + g.wins, 0);
    EXPECT_FALSE(g.game().isRunning());
    EXPECT_FALSE(g.game().isPaused());
    UIInGame& inGame = *g.ui().inGame();
    EXPECT_FALSE(inGame.forwardButton()->gameObject().activeSelf());
    EXPECT_FALSE(inGame.cancelButton()->gameObject().activeSelf());
    EXPECT_FALSE(g.ui().cancelText()->gameObject().activeSelf());
    // On the menu the gesture and a lost focus ask nothing; a new level runs as usual.
    Send(g, InputEvent::Type::Back);
    Send(g, InputEvent::Type::FocusLost);
    EXPECT_FALSE(question.isWaitingForAnswer());
    EXPECT_FALSE(g.scene.pause->isShown());
    g.Run(1.0);
    g.ClickAndStep(g.DifficultyButton(0, Difficulty::Kids));
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    EXPECT_FALSE(g.game().isPaused());
    g.SingCurrentLevel();
    g.Run(3.0);
    EXPECT_GT(g.game().speed(), 0.0f);
}

TEST(LevelPause, ALevelAlreadyLostDoesNotPause) {
    FlowGame g;
    StartSungLevel(g);
    g.Silence();  // the fish puffs up and crashes
    ASSERT_TRUE(g.RunUntil([&] { return !g.game().isRunning(); }, 20.0));
    Send(g, InputEvent::Type::FocusLost);
    Send(g, InputEvent::Type::Back);
    EXPECT_FALSE(g.scene.pause->isShown());
    EXPECT_FALSE(g.ui().question()->isWaitingForAnswer());
    EXPECT_TRUE(g.RunUntilState(FlowState::LevelOver, 5.0));
    EXPECT_EQ(g.fails, 1);
}

// No microphone (refused, none plugged in): picking a level says the game cannot hear and asks;
// no stays on the menu, yes plays anyway.
TEST(LevelPause, WithoutAMicrophoneALevelStartsOnlyAfterTheQuestion) {
    FlowGame g;
    g.backend.microphone().SetAvailable(false);
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    UIQuestion& question = *g.ui().question();
    g.TapRow(0);
    g.Run(0.7);
    g.ClickAndStep(g.DifficultyButton(0, Difficulty::Kids));
    ASSERT_TRUE(question.isWaitingForAnswer());
    EXPECT_EQ(question.question(), ScreenTexts::kNoMicrophone);
    g.Run(0.6);
    g.ClickAndStep(*question._cancelButton);
    g.Run(1.5);
    EXPECT_FALSE(g.game().isRunning());
    EXPECT_EQ(g.state(), FlowState::Menu);
    // The tutorial button asks as well; yes starts it.
    g.ClickAndStep(*g.ui().tutorialButton()->button());
    ASSERT_TRUE(question.isWaitingForAnswer());
    g.Run(0.6);
    g.ClickAndStep(*question._okButton);
    EXPECT_TRUE(g.RunUntilState(FlowState::Playing, 2.0));
    EXPECT_TRUE(g.game().isCurrentLevelTutorial());
}

// A browser page cannot end itself: Escape on the title and the menu asks nothing and the game
// keeps answering; during a level it still cancels.
TEST(LevelPause, APlatformThatCannotQuitNeverAsksToQuit) {
    FlowGame g;
    g.backend.SetCanQuit(false);
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    ASSERT_TRUE(g.RunUntilState(FlowState::Title, 3.0));
    Key(g, puffkin::Key::Escape);
    g.Run(0.6);
    EXPECT_FALSE(g.ui().question()->isWaitingForAnswer());
    g.ui().AskToQuit();
    g.ui().ExitGame();
    g.Frame();
    EXPECT_FALSE(g.ui().question()->isWaitingForAnswer());
    EXPECT_FALSE(g.engine.QuitRequested());
    Key(g, puffkin::Key::Enter);
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    Key(g, puffkin::Key::Escape);
    g.Run(0.6);
    EXPECT_FALSE(g.ui().question()->isWaitingForAnswer());
    EXPECT_FALSE(g.engine.QuitRequested());
    ASSERT_TRUE(g.StartFirstSong(Difficulty::Kids));
    Key(g, puffkin::Key::Escape);
    EXPECT_EQ(g.cancels, 1);
}

}  // namespace
}  // namespace puffkin::flowtest
