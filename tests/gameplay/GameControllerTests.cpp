// The scheduler, the star rule, losing and the level lifecycle of the game controller.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GameplayFixture.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ScreenService.h"

namespace puffkin::test {
namespace {

// The nine marks of the notation example: two hints, a hint pause, a normal and a wide obstacle,
// a pause, a movable obstacle, a bonus and a long pause.
const char* kExample = "; opening hints\n%C4\n%E4*\n%-\nC4\nE4**   ; held E\n-\n|G4\n+E4\n--\n";

struct Events {
    int cancel = 0, restart = 0, win = 0, fail = 0, quit = 0;
    void Attach(GameController& gc) {
        gc.onCancelGame += [this] { ++cancel; };
        gc.onRestartGame += [this] { ++restart; };
        gc.onWinGame += [this] { ++win; };
        gc.onFailGame += [this] { ++fail; };
        gc.onQuitGame += [this] { ++quit; };
    }
};

using GameControllerTest = GameplayTest;

TEST_F(GameControllerTest, StartUpComputesGeometryFromTheScreen) {
    AddSong("song", MakeLevel(kExample));
    Build();
    Vec2 size = ScreenService::ScreenSizeWorld();
    EXPECT_FLOAT_EQ(size.y, 10.0f);
    EXPECT_FLOAT_EQ(gc->holeSize(), 10.0f * 0.11f);
    EXPECT_FLOAT_EQ(gc->verticalPlayBounds().x, 5.0f - 0.6f);
    EXPECT_FLOAT_EQ(gc->verticalPlayBounds().y, -5.0f + 0.6f);
    EXPECT_FLOAT_EQ(gc->verticalPadding(), 0.6f);
    EXPECT_EQ(engine.targetFrameRate(), 60);
    // Every level was compiled at start-up.
    EXPECT_EQ(pack->levelContainers()[0]->GetLevel(LevelContainerSO::Difficulty::Kids)->notation().size(), 9u);
    EXPECT_EQ(tutorial->notation().size(), 1u);
    EXPECT_FALSE(gc->isRunning());
    EXPECT_EQ(gc->speed(), 0.0f);
}

TEST_F(GameControllerTest, WorkedExampleHandlesEachMarkInTheFirstFrameAtOrAfterItsTime) {
    AddSong("song", MakeLevel(kExample));
    Build();
    Events ev;
    ev.Attach(*gc);
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    ASSERT_TRUE(gc->isRunning());
    EXPECT_EQ(gc->levelContainersCount(), 3);
    EXPECT_EQ(gc->currentLevelName(), "song Normal");

    const double t0 = engine.Time();
    const std::vector<double> expected = {1.0, 3.1, 7.2, 8.2, 9.8, 12.6, 13.6, 14.7, 15.7};
    std::vector<double> handled;
    std::vector<int> lanes;
    std::vector<bool> movable;
    std::size_t obstaclesSeen = 0;
    double emptiedAt = -1, wonAt = -1;
    int lastIdx = 0;
    for (int frame = 0; frame < 60 * 40 && ev.win == 0; ++frame) {
        std::size_t before = gc->obstacles().size() + gc->bonuses().size();
        Frames(1);
        const double t = engine.Time() - t0;
        while (lastIdx < gc->nextMarkIndex()) {
            handled.push_back(t);
            ++lastIdx;
        }
        if (gc->obstacles().size() > obstaclesSeen) {
            Obstacle* o = gc->obstacles().back();
            lanes.push_back(o->level());
            movable.push_back(o->isMovable());
            obstaclesSeen = gc->obstacles().size();
        }
        std::size_t after = gc->obstacles().size() + gc->bonuses().size();
        if (before > 0 && after == 0 && lastIdx == 9) emptiedAt = t;
        if (ev.win) wonAt = t;
    }
    ASSERT_EQ(handled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_GE(handled[i], expected[i] - 1e-4) << "mark " << i;
        EXPECT_LT(handled[i], expected[i] + kDt + 1e-4) << "mark " << i;
    }
    EXPECT_EQ(lanes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(movable, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(gc->movables().size(), 0u);  // both markers scrolled off by the end
    // The win waits for the last item to leave and comes within the next frame.
    ASSERT_EQ(ev.win, 1);
    EXPECT_GT(emptiedAt, 17.7);
    EXPECT_LE(wonAt - emptiedAt, kDt + 1e-6);
    EXPECT_FALSE(gc->isRunning());
    EXPECT_EQ(ev.fail, 0);
}

TEST_F(GameControllerTest, WideTemplateForLongMarksAndNormalForMovables) {
    AddSong("song", MakeLevel("C4\nC4*\n|C4\n"));
    Build();
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    for (int i = 0; i < 60 * 5 && gc->nextMarkIndex() < 3; ++i) Frames(1);
    ASSERT_EQ(gc->obstacles().size(), 3u);
    const float unit = 0.6f * 3.5f;
    // Width of the blocks follows the mark's length: one unit, two units, one unit.
    float w0 = gc->obstacles()[0]->size().x, w1 = gc->obstacles()[1]->size().x, w2 = gc->obstacles()[2]->size().x;
    EXPECT_NEAR(w1 - w0, unit, 1e-3);
    EXPECT_NEAR(w2, w0, 1e-3);
}

TEST_F(GameControllerTest, WaitsAroundPausesAndTheTravelPauseBeforeHints) {
    // Obstacle x3 then Pause: 3 noteLength + pauseLength, then pauseLength.
    // Obstacle x3 then Sound: 3 noteLength + the travel time, no pauseLength.
    // Pause x2 then Sound: only the travel time.
    AddSong("a", MakeLevel("C4**\n-\nC4\n"));
    AddSong("b", MakeLevel("C4**\n%C4\n"));
    AddSong("c", MakeLevel("--\n%C4\n"));
    Build();
    ParkPuffkin();
    const float travel = (3.0f / 4.0f) * ScreenService::ScreenSizeWorld().x / 3.5f;
    struct Case {
        int song;
        std::vector<double> times;
    } cases[] = {
        {0, {1.0, 1.0 + 1.8 + 1.0, 1.0 + 1.8 + 1.0 + 1.0}},
        {1, {1.0, 1.0 + 1.8 + travel}},
        {2, {1.0, 1.0 + travel}},
    };
    for (const Case& c : cases) {
        gc->PlayLevel(c.song, LevelContainerSO::Difficulty::Kids);
        EXPECT_NEAR(gc->TravelTimeToPlayPosition(), travel, 1e-4);
        const double t0 = engine.Time();
        std::vector<double> handled;
        int last = 0;
        for (int f = 0; f < 60 * 15 && handled.size() < c.times.size(); ++f) {
            Frames(1);
            while (last < gc->nextMarkIndex()) {
                handled.push_back(engine.Time() - t0);
                ++last;
            }
        }
        ASSERT_EQ(handled.size(), c.times.size()) << "song " << c.song;
        for (std::size_t i = 0; i < handled.size(); ++i) {
            EXPECT_GE(handled[i], c.times[i] - 1e-3) << "song " << c.song << " mark " << i;
            EXPECT_LT(handled[i], c.times[i] + kDt + 1e-3) << "song " << c.song << " mark " << i;
        }
        gc->CancelGame();
        gc->QuitGame();
    }
    EXPECT_NE(Log().find("Width = "), std::string::npos);
}

TEST_F(GameControllerTest, SkippingHintsJumpsOverThemOnceTheCountdownRunsOut) {
    AddSong("song", MakeLevel("%C4\n%E4\n%-\n%G4\nC4\n%C4\n"));
    Build();
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    Frames(30);
    EXPECT_EQ(gc->nextMarkIndex(), 0);
    gc->SkipSoundHints();
    Frames(29);
    EXPECT_EQ(gc->nextMarkIndex(), 0);  // the running countdown still runs out
    Frames(2);
    // Four hint marks skipped in one frame, the obstacle handled at once.
    EXPECT_EQ(gc->nextMarkIndex(), 5);
    EXPECT_EQ(gc->obstacles().size(), 1u);
    EXPECT_TRUE(gc->movables().empty());
    EXPECT_FALSE(gc->skipSoundHintsSet());
}

TEST_F(GameControllerTest, StarRule) {
    // An empty level is won after pauseLength with 3 stars.
    AddSong("empty", MakeLevel(""));
    // One bonus that the parked avatar cannot reach.
    AddSong("bonus", MakeLevel("+C4\n"));
    Build();
    Events ev;
    ev.Attach(*gc);
    ParkPuffkin();
    auto& save = *scene.saveGame;

    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    Frames(59);
    EXPECT_EQ(ev.win, 0);
    Frames(2);
    EXPECT_EQ(ev.win, 1);
    EXPECT_EQ(save.GetStarsForLevel("emptyKids"), 3);

    // A scrape of a gap edge costs exactly the second star; never written over a better result.
    gc->RestartGame();
    ParkPuffkin();
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
    Frames(61);
    EXPECT_EQ(ev.win, 2);
    EXPECT_EQ(ev.restart, 1);
    EXPECT_EQ(save.GetStarsForLevel("emptyKids"), 3);
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Maestro);
    puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, true);
    Frames(61);
    EXPECT_EQ(save.GetStarsForLevel("emptyMaestro"), 2);
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Maestro);
    Frames(61);
    EXPECT_EQ(save.GetStarsForLevel("emptyMaestro"), 3);  // a better result replaces it

    // Missing the bonus costs exactly the third star.
    gc->PlayLevel(1, LevelContainerSO::Difficulty::Normal);
    ParkPuffkin();
    for (int f = 0; f < 60 * 20 && ev.win < 5; ++f) Frames(1);
    EXPECT_EQ(ev.win, 5);
    EXPECT_EQ(save.GetStarsForLevel("bonusNormal"), 2);

    // The tutorial is never saved.
    const auto before = store.values();
    gc->PlayTutorial();
    EXPECT_EQ(gc->currentLevelName(), "Tutorial");
    EXPECT_TRUE(gc->isCurrentLevelTutorial());
    ParkPuffkin();
    for (int f = 0; f < 60 * 20 && ev.win < 6; ++f) Frames(1);
    EXPECT_EQ(ev.win, 6);
    EXPECT_EQ(store.values(), before);
}

TEST_F(GameControllerTest, PracticeStartsAtTheLostPhraseAfterItsHintAndEarnsNothing) {
    // Two phrases after an opening hint: C4 E4, a pause, G4 E4.
    AddSong("two", MakeLevel("%C4\nC4\nE4\n-\nG4\nE4\n"));
    Build();
    Events ev;
    ev.Attach(*gc);
    auto& save = *scene.saveGame;
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    // Obstacles 1 and 2 are the first phrase: a practice of it would be the whole level.
    struct Case {
        int obstacle, mark;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 4}, Case{4, 4}, Case{5, 0}})
        EXPECT_EQ(gc->PracticeStartForObstacle(c.obstacle), c.mark) << "obstacle " << c.obstacle;

    gc->PlayPractice(4);
    EXPECT_TRUE(gc->isPractice());
    EXPECT_EQ(ev.restart, 1);
    EXPECT_EQ(gc->nextMarkIndex(), 4);
    ParkPuffkin();
    // The piano plays the phrase (two notes) before its first obstacle comes.
    Frames(60);
    EXPECT_TRUE(gc->obstacles().empty());
    for (int f = 0; f < 60 * 20 && gc->obstacles().empty(); ++f) Frames(1);
    ASSERT_EQ(gc->obstacles().size(), 1u);
    EXPECT_EQ(gc->obstacles()[0]->level(), gc->MidiToSlot(67));
    // Counted from where the practice began, obstacle 1 is the phrase's own first.
    EXPECT_EQ(gc->PracticeStartForObstacle(1), 4);
    for (int f = 0; f < 60 * 30 && ev.win < 1; ++f) Frames(1);
    ASSERT_EQ(ev.win, 1);
    EXPECT_EQ(save.GetStarsForLevel("twoKids"), 0);
    EXPECT_FALSE(save.GetBestFigures("twoKids").any());

    // A full run again earns them.
    gc->RestartGame();
    EXPECT_FALSE(gc->isPractice());
    ParkPuffkin();
    for (int f = 0; f < 60 * 40 && ev.win < 2; ++f) Frames(1);
    ASSERT_EQ(ev.win, 2);
    EXPECT_GT(save.GetStarsForLevel("twoKids"), 0);
}

TEST_F(GameControllerTest, HittingAnObstacleLosesOnceAndLeavesTheObstacles) {
    // The avatar starts above the only lane's gap and never hears a voice.
    AddSong("song", MakeLevel("C4\nC4\n"));
    Build();
    Events ev;
    ev.Attach(*gc);
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    int hitFrame = -1;
    for (int f = 0; f < 60 * 12 && ev.fail == 0; ++f) {
        Frames(1);
        if (hitFrame < 0 && !gc->isRunning()) hitFrame = f;
    }
    ASSERT_GE(hitFrame, 0);
    EXPECT_EQ(ev.fail, 1);
    EXPECT_EQ(ev.win, 0);
    EXPECT_FALSE(gc->obstacles().empty());
    // Later touches (the pierced avatar, sliding obstacles) do not fail the level again.
    puffkin->onCollided();
    Frames(120);
    EXPECT_EQ(ev.fail, 1);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Pierced);
    EXPECT_NEAR(gc->speed(), 0.0f, 1e-6);
    EXPECT_EQ(store.values().size(), 0u);  // nothing saved for a loss

    // Replay: the obstacles go, counters reset, countdown from pauseLength again.
    gc->RestartGame();
    EXPECT_TRUE(gc->obstacles().empty());
    EXPECT_TRUE(gc->isRunning());
    EXPECT_EQ(gc->nextMarkIndex(), 0);
    EXPECT_FLOAT_EQ(gc->beatRemainingTime(), 1.0f);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Exploding);
    EXPECT_EQ(ev.restart, 1);
    gc->CancelGame();
    gc->QuitGame();
    EXPECT_EQ(ev.quit, 1);
    EXPECT_EQ(ev.cancel, 1);
}

TEST_F(GameControllerTest, CancelFadesFromFullSpeedAndStopsTheSchedule) {
    AddSong("song", MakeLevel("C4\nC4\nC4\n"));
    Build();
    Events ev;
    ev.Attach(*gc);
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    Frames(30);
    EXPECT_GT(gc->speed(), 0.0f);
    EXPECT_LT(gc->speed(), 3.5f);
    gc->CancelGame();
    EXPECT_EQ(ev.cancel, 1);
    EXPECT_FALSE(gc->isRunning());
    Frames(1);
    EXPECT_GT(gc->speed(), 3.49f);  // from the level's speed, not from the half-ramped value
    Frames(60);
    EXPECT_NEAR(gc->speed(), 0.0f, 1e-6);
    Frames(120);
    EXPECT_EQ(gc->nextMarkIndex(), 0);
    EXPECT_TRUE(gc->obstacles().empty());
    gc->CancelGame();  // nothing runs: a second cancel is ignored
    EXPECT_EQ(ev.cancel, 1);
}

// The loss is announced after the crash animation. Cancel then is ignored (the loss stands);
// starting another level or replaying drops it, so no fail banner lands on a running level.
TEST_F(GameControllerTest, ALossWaitingOnTheCrashAnimationBelongsToItsLevel) {
    AddSong("song", MakeLevel("C4\nC4\nC4\n"));
    Build();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"nothing", [] {}},
        {"cancel", [&] { gc->CancelGame(); }},
        {"restart", [&] { gc->RestartGame(); }},
        {"play level", [&] { gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids); }},
        {"play tutorial", [&] { gc->PlayTutorial(); }},
        {"quit", [&] { gc->QuitGame(); }},
    };
    Events ev;
    ev.Attach(*gc);
    for (const auto& [name, act] : cases) {
        ev = Events{};
        ParkPuffkin();
        gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
        Frames(30);
        puffkin->onCollided();
        ASSERT_FALSE(gc->isRunning()) << name;
        Frames(10);
        act();
        const bool stands = std::string(name) == "nothing" || std::string(name) == "cancel";
        EXPECT_EQ(ev.cancel, 0) << name;
        ParkPuffkin();
        Frames(150);
        EXPECT_EQ(ev.fail, stands ? 1 : 0) << name;
        gc->CancelGame();
        gc->QuitGame();
        Frames(120);
    }
}

// Extreme saved values never reach the transposition arithmetic: the song plays in its own key.
TEST_F(GameControllerTest, ADamagedSavedRangeLeavesTheSongUntransposed) {
    AddSong("low", MakeLevel("C4\nE4\nG4\n"));
    Build();
    ParkPuffkin();
    store.SetInt("RangeLowest", 2147483647);
    store.SetInt("RangeHighest", -2147483647 - 1);
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    EXPECT_EQ(gc->transposition(), 0);
    EXPECT_NE(Log().find("RangeLowest=2147483647 RangeHighest=-2147483648"), std::string::npos);
    gc->CancelGame();
}

TEST_F(GameControllerTest, RestartKeepsTheSongDifficultyAndTransposition) {
    AddSong("low", MakeLevel("C4\nE4\nG4\n"));
    Build();
    scene.saveGame->SetLowestTone(40);
    scene.saveGame->SetHighestTone(55);
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Maestro);
    EXPECT_EQ(gc->transposition(), -16);
    EXPECT_NE(Log().find("TRANSPOSITION: -16"), std::string::npos);
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
    gc->CancelGame();
    gc->RestartGame();
    EXPECT_EQ(gc->transposition(), -16);
    EXPECT_EQ(gc->selectedLevelIdx(), 0);
    EXPECT_EQ(gc->selectedDifficulty(), LevelContainerSO::Difficulty::Maestro);
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
    EXPECT_EQ(puffkin->bonusCounter(), 0);
}

}  // namespace
}  // namespace puffkin::test
