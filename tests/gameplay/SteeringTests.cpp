// The voice steering: note choice, lanes, heights inside gaps, sparks, outliers and transposition.
// Lanes of the test song: (60, 59, 61), (64, 63, 65), (67, 66, 68).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "GameplayFixture.h"
#include "gameplay/Bonus.h"
#include "gameplay/Obstacle.h"
#include "levels/SaveGame.h"
#include "pitch/FastPitch.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"

namespace puffkin::test {
namespace {

std::vector<float> Hz(std::vector<int> midis) {
    std::vector<float> out;
    for (int m : midis) out.push_back(m < 0 ? 0.0f : RAPTPitchDetectorExtensions::MidiToHerz(m));
    return out;
}

struct SteeringTest : GameplayTest {
    // Plays the three-lane song until its three obstacles (lanes 0, 1, 2) are on screen, then stops
    // the clock: every test places the obstacles where it needs them.
    void SetUpSong(int lowTone = -1, int highTone = -1) {
        AddSong("song", MakeLevel("C4\nE4\nG4\n"));
        Build();
        if (lowTone >= 0) {
            scene.saveGame->SetLowestTone(lowTone);
            scene.saveGame->SetHighestTone(highTone);
        }
        gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
        for (int f = 0; f < 60 * 10 && gc->obstacles().size() < 3; ++f) Frames(1);
        ASSERT_EQ(gc->obstacles().size(), 3u);
        for (Obstacle* o : gc->obstacles()) Place(*o, 100.0f);
        Log();
    }
    float X() const { return puffkin->transform().position().x; }
    void Place(Obstacle& o, float x) { o.transform().SetPosition(x, o.transform().position().y); }
    Obstacle& Lane(int i) { return *gc->obstacles()[std::size_t(i)]; }
    // The avatar inside the obstacle of lane i.
    void Inside(int i) { Place(Lane(i), X() - 0.5f); }
    // The obstacle of lane i ahead of the avatar, not yet reached.
    void Ahead(int i, float distance = 2.0f) { Place(Lane(i), X() + distance); }
    float LaneCentre(int i) const {
        Vec2 b = gc->verticalPlayBounds();
        float h = (b.x - b.y) / 3.0f;
        return b.y + h * (float(i) + 0.5f);
    }
    void Sing(std::vector<int> midis, float db = -20.0f) { gc->UpdatePuffkin(Hz(std::move(midis)), 2880, db); }
};

TEST_F(SteeringTest, NoteChoiceForATargetLane) {
    SetUpSong();
    // Most frequent positive value, later first occurrence winning ties.
    EXPECT_EQ(gc->GetBestMidiFromMidiList({62, 64, 62, 64}), 64);
    EXPECT_EQ(gc->GetBestMidiFromMidiList({64, 64, 65}), 64);
    EXPECT_EQ(gc->GetBestMidiFromMidiList({RAPTPitchDetectorExtensions::UndefinedMidi, 0, -3}), -1);
    EXPECT_NE(Log().find("Best midi invalid. Skip changing level"), std::string::npos);
    EXPECT_EQ(gc->GetBestMidiFromPitchList({}), -1);
    // The lane's note wins over its lower edge, the lower edge over the upper one.
    EXPECT_EQ(gc->TryToFindMidiInMidiListForSlot(1, {64, 64, 65}), 64);
    EXPECT_EQ(gc->TryToFindMidiInMidiListForSlot(1, {65, 65, 63}), 63);
    EXPECT_EQ(gc->TryToFindMidiInMidiListForSlot(1, {70, 65, 70}), 65);
    EXPECT_EQ(gc->TryToFindMidiInMidiListForSlot(1, {70, 70}), 70);
    EXPECT_EQ(gc->TryToFindMidiInMidiListForSlot(1, {RAPTPitchDetectorExtensions::UndefinedMidi}), -1);
    std::string log = Log();
    EXPECT_NE(log.find("Try to find midi in list - note: 64"), std::string::npos);
    EXPECT_NE(log.find("Try to find midi in list - start: 63"), std::string::npos);
    EXPECT_NE(log.find("Try to find midi in list - end: 65"), std::string::npos);
    EXPECT_NE(log.find("Try to find Midi Best Midi..."), std::string::npos);
    EXPECT_NE(log.find("Best midi: 70(after transposition: 70), as note: A#4, with count: 2"), std::string::npos);

    struct {
        int midi, slot;
    } slots[] = {{61, 0}, {62, 1}, {66, 2}, {58, 0}, {80, 2}, {65, 1}, {60, 0}};
    for (auto c : slots) EXPECT_EQ(gc->MidiToSlot(c.midi), c.slot) << c.midi;
}

TEST_F(SteeringTest, InsideAFixedGapTheNoteSetsTheHeightAndEdgesSpark) {
    SetUpSong();
    Inside(1);
    Sing({64, 64, 65});
    EXPECT_EQ(puffkin->level(), 1);
    EXPECT_FLOAT_EQ(puffkin->desiredPosition(), LaneCentre(1));
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
    EXPECT_EQ(gc->lastTones().back(), 64);

    Sing({63, 65});
    const float edge = (gc->holeSize() - puffkin->implodedHeight()) * 0.5f;
    EXPECT_NEAR(puffkin->desiredPosition(), LaneCentre(1) - edge, 1e-5);
    EXPECT_TRUE(puffkin->wasTouchedObstacleDuringGame());  // bottom sparks cost the clean run

    // The same edge note before the gap only aims, without sparks.
    puffkin->ClearGameValues();
    Place(Lane(1), 100.0f);
    Ahead(1);
    Sing({65});
    EXPECT_NEAR(puffkin->desiredPosition(), LaneCentre(1) + edge, 1e-5);
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
}

TEST_F(SteeringTest, ANoteBeyondTheLanesSwimsFreelyAndBumps) {
    SetUpSong();
    puffkin->ChangeLevel(2, 3);
    Ahead(1);
    Sing({70, 70});
    EXPECT_EQ(puffkin->level(), 2);
    EXPECT_TRUE(puffkin->isBouncing());
    EXPECT_EQ(gc->lastTones().back(), 70);
    // Below every lane: lane 0, from lane 2 without a bump.
    Sing({50});
    EXPECT_EQ(puffkin->level(), 0);
}

TEST_F(SteeringTest, SilenceAndUnvoicedFrames) {
    SetUpSong();
    Inside(1);
    Sing({64});
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
    const float before = puffkin->desiredPosition();
    const std::size_t history = gc->lastTones().size();
    // -41 dB is silence: sparks off, nothing recorded, no move.
    Sing({67}, -41.0f);
    EXPECT_EQ(puffkin->desiredPosition(), before);
    EXPECT_EQ(gc->lastTones().size(), history);
    // -40 dB counts as sound.
    Sing({67, 67}, -40.0f);
    EXPECT_EQ(gc->lastTones().size(), history + 1);
    // Only unvoiced frames: nothing moves outside an obstacle.
    Place(Lane(1), 100.0f);
    const float here = puffkin->desiredPosition();
    Sing({-1, -1});
    EXPECT_EQ(puffkin->desiredPosition(), here);
    EXPECT_NE(Log().find("Best midi invalid. Skip changing level"), std::string::npos);
}

TEST_F(SteeringTest, SilenceInflatesOnlyAfterHalfASecond) {
    SetUpSong();
    Sing({64});
    Frames(24);  // 0.4 s
    Sing({}, -60.0f);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Imploded);
    Frames(7);
    Sing({}, -60.0f);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Exploding);
    Sing({64}, -30.0f);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Imploding);
}

TEST_F(SteeringTest, OutlierInsideAFixedGapIsCorrectedFromHistory) {
    SetUpSong();
    Inside(1);
    Sing({64, 64});
    Sing({64});
    Sing({64});
    ASSERT_EQ(gc->lastTones().size(), 3u);
    Sing({70, 70});
    EXPECT_EQ(puffkin->level(), 1);
    EXPECT_FLOAT_EQ(puffkin->desiredPosition(), LaneCentre(1));
    ASSERT_EQ(gc->lastTones().size(), 1u);
    EXPECT_EQ(gc->lastTones().back(), 64);
    EXPECT_NE(Log().find("Anomalie dected and fixed!"), std::string::npos);
    // Fewer than three entries: no correction.
    Sing({70, 70});
    EXPECT_EQ(gc->lastTones().back(), 70);
}

TEST_F(SteeringTest, ALoneFrameAfterSilenceDoesNotSteer) {
    SetUpSong();
    Ahead(2);
    Sing({}, -60.0f);
    const float waiting = puffkin->desiredPosition();
    // The first voiced frame after a breath read an octave low: not trusted on its own.
    Sing({55});
    EXPECT_EQ(puffkin->desiredPosition(), waiting);
    Sing({67, 67, 67});
    EXPECT_EQ(puffkin->level(), 2);
    // Unvoiced sound counts as a break too.
    Sing({-1, -1});
    Sing({60});
    EXPECT_EQ(puffkin->level(), 2);
    // Waiting on the lane of the gap ahead, the fish holds it through a phrase's first frames that
    // name another lane, and follows once an event is sure of the note.
    Sing({}, -60.0f);
    Sing({63, 63});
    EXPECT_EQ(puffkin->level(), 2);
    // A whole event an octave or two off its note (the tracker's misreading at the top of a
    // voice) holds it as well; another lane's own note moves it at once.
    Sing({55, 55, 55, 55, 55, 55, 55, 55});
    Sing({43, 43, 43, 43, 43, 43, 42, 42});
    EXPECT_EQ(puffkin->level(), 2);
    Sing({64, 64});
    EXPECT_EQ(puffkin->level(), 1);
    // Elsewhere two frames that agree steer at once.
    Sing({}, -60.0f);
    Sing({60, 60});
    EXPECT_EQ(puffkin->level(), 0);
}

TEST_F(SteeringTest, ASilentFishWaitsOnTheNextGapsLaneButNotBesideAnObstacle) {
    SetUpSong();
    puffkin->ChangeLevel(0, 3);
    Ahead(2, 8.0f);
    Sing({}, -60.0f);
    Frames(40);
    EXPECT_EQ(puffkin->level(), 2);
    EXPECT_NEAR(puffkin->transform().position().y, LaneCentre(2), 1e-4);
    // Singing, it follows the voice, not the gap ahead.
    Sing({60, 60, 60, 60, 60, 60});
    Frames(1);
    EXPECT_EQ(puffkin->level(), 0);
    // Silent with an obstacle beside it, it stays: swimming up would hit that obstacle's block.
    Inside(0);
    Sing({}, -60.0f);
    Frames(5);
    EXPECT_EQ(puffkin->level(), 0);
}

TEST_F(SteeringTest, APuffedFishCrashesWhenItsMiddleReachesAGapNotWhenItsOutlineDoes) {
    SetUpSong();
    int crashes = 0;
    Connection c = puffkin->onCollided.Subscribe([&] { ++crashes; });
    puffkin->ChangeLevel(1, 3);
    puffkin->transform().SetPosition(X(), LaneCentre(1));
    puffkin->Explode();
    Frames(20);
    ASSERT_EQ(puffkin->state(), Puffkin::State::Exploded);
    ASSERT_GT(puffkin->currentHeight(), gc->holeSize());
    // The puffed outline reaches over the blocks of a gap just ahead: no crash yet, a late singer
    // can still shrink it.
    Ahead(1, puffkin->currentHeight() * 0.3f);
    Frames(1);
    EXPECT_EQ(crashes, 0);
    // Its middle in the gap: too big for it (the fall that follows may touch more blocks).
    Inside(1);
    Frames(1);
    EXPECT_GE(crashes, 1);
    EXPECT_EQ(puffkin->state(), Puffkin::State::Piercing);

    // Shrunk in time, it passes.
    gc->RestartGame();
    SetUpSong();
    crashes = 0;
    c = puffkin->onCollided.Subscribe([&] { ++crashes; });
    puffkin->ChangeLevel(1, 3);
    puffkin->transform().SetPosition(X(), LaneCentre(1));
    Ahead(1, 0.6f);
    Sing({64, 64, 64, 64, 64, 64});
    Frames(6);
    EXPECT_LE(puffkin->currentHeight(), gc->holeSize());
    Inside(1);
    Frames(1);
    EXPECT_EQ(crashes, 0);
}

TEST_F(SteeringTest, HistoryKeepsTheLastTenNotes) {
    SetUpSong();
    for (int i = 0; i < 13; ++i) Sing({i % 2 ? 60 : 67});
    ASSERT_EQ(gc->lastTones().size(), 10u);
    EXPECT_EQ(gc->lastTones().front(), 60);  // the 4th event (i = 3)
    EXPECT_EQ(gc->lastTones().back(), 67);

    // A level starts without the last one's notes, or its outlier correction would use them.
    gc->RestartGame();
    EXPECT_TRUE(gc->lastTones().empty()) << "replay";
    Sing({60});
    gc->CancelGame();
    gc->PlayTutorial();
    EXPECT_TRUE(gc->lastTones().empty()) << "another level";
}

TEST_F(SteeringTest, InsideAMovableObstacleTheGapFollowsTheVoice) {
    AddSong("song", MakeLevel("|C4\nE4\nG4\n"));
    Build();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    for (int f = 0; f < 60 * 10 && gc->obstacles().size() < 3; ++f) Frames(1);
    ASSERT_EQ(gc->obstacles().size(), 3u);
    for (Obstacle* o : gc->obstacles()) Place(*o, 100.0f);
    Obstacle& movable = Lane(0);
    ASSERT_TRUE(movable.isMovable());
    Inside(0);
    // The next obstacle is on lane 1: its note is preferred, and the gap glides to it.
    Sing({67, 64});
    EXPECT_EQ(movable.level(), 1);
    EXPECT_EQ(puffkin->level(), 1);
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());  // no sparks inside a movable gap
}

TEST_F(SteeringTest, ABonusNearerThanTheNextObstacleIsTheTarget) {
    AddSong("song", MakeLevel("+E4\nC4\nG4\n"));
    Build();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    for (int f = 0; f < 60 * 10 && gc->obstacles().size() < 2; ++f) Frames(1);
    ASSERT_EQ(gc->bonuses().size(), 1u);
    for (Obstacle* o : gc->obstacles()) Place(*o, X() + 5.0f);
    Bonus& bonus = *gc->bonuses()[0];
    bonus.transform().SetPosition(X() + 1.0f, bonus.transform().position().y);
    // 60 and 64 both sung once: the bonus's lane note wins.
    Sing({60, 64});
    EXPECT_EQ(puffkin->level(), 1);
    EXPECT_EQ(gc->lastTones().back(), 64);
    // A bonus behind the avatar no longer counts: the obstacle ahead (lane 0, its note 60) does.
    bonus.transform().SetPosition(X() - 5.0f, bonus.transform().position().y);
    Sing({60, 64});
    EXPECT_EQ(puffkin->level(), 0);
}

TEST_F(SteeringTest, TranspositionMovesTheSongIntoTheVoice) {
    SetUpSong(40, 55);
    EXPECT_EQ(gc->transposition(), -16);
    std::string log = Log();
    Ahead(1);
    Sing({48, 48});
    ASSERT_FALSE(gc->lastTones().empty());
    EXPECT_EQ(gc->lastTones().back(), 64);
    EXPECT_EQ(puffkin->level(), 1);
    EXPECT_EQ(gc->GetBestMidiFromMidiList({48}), 64);

    gc->ResetTransposition();
    EXPECT_EQ(gc->transposition(), 0);
}

TEST_F(SteeringTest, TranspositionTable) {
    AddSong("song", MakeLevel("C4\nE4\nG4\n"));
    Build();
    struct {
        int low, high, expected;
    } cases[] = {
        {40, 55, -16},  // (40 + 7) - (60 + 3)
        {48, 72, 0},    // fits
        {60, 67, 0},    // fits exactly
        {62, 81, 8},    // (62 + 9) - 63
        {-1, 70, 0},    // not calibrated
        // Never past the notes the tracker reads: its top is F#5 (78), its bottom A1 (33).
        {72, 78, 11},  // (72 + 3) - 63 would put G4 at 79
    };
    for (auto c : cases) {
        scene.saveGame->SetLowestTone(c.low);
        scene.saveGame->SetHighestTone(c.high);
        gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
        EXPECT_EQ(gc->transposition(), c.expected) << c.low << ".." << c.high;
        gc->CancelGame();
    }
    EXPECT_NE(Log().find("Voice low: 40, high: 55\nSong low: 60, high: 67\nTRANSPOSITION: -16"), std::string::npos);
}

TEST_F(SteeringTest, ASongOutsideTheHearingBandMovesIntoItEvenWhenItFitsTheVoice) {
    AddSong("high", MakeLevel("C5\nG5\n"));  // 72 to 79: G5 reads an octave low
    AddSong("low", MakeLevel("A0\nC1\n"));   // 21 to 24: too few periods in a frame
    Build();
    scene.saveGame->SetLowestTone(-1);  // no calibration: the song would not move at all
    scene.saveGame->SetHighestTone(-1);
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    EXPECT_EQ(gc->transposition(), -1);
    gc->CancelGame();
    gc->PlayLevel(1, LevelContainerSO::Difficulty::Kids);
    EXPECT_EQ(gc->transposition(), 12);  // A0 up to A1
    gc->CancelGame();
}

TEST_F(SteeringTest, ALevelWithoutLanesIgnoresPitch) {
    AddSong("song", MakeLevel("%C4\n"));
    Build();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Kids);
    EXPECT_EQ(gc->levelContainersCount(), 0);
    const float before = puffkin->desiredPosition();
    Sing({64});
    EXPECT_EQ(puffkin->desiredPosition(), before);
    EXPECT_TRUE(gc->lastTones().empty());
}

}  // namespace
}  // namespace puffkin::test

// ---- Octave guard and quick steering ----

namespace puffkin::test {
namespace {

FastReading Reading(int midi, float confidence = 0.97f, float db = -20.0f) {
    FastReading r;
    r.hz = RAPTPitchDetectorExtensions::MidiToHerz(midi);
    r.confidence = confidence;
    r.db = db;
    return r;
}

struct EarTest : SteeringTest {
    // A song of the given notes, its first `count` obstacles on screen and parked far ahead;
    // only the events a test sends reach the steering.
    void SetUpNotes(const std::string& notation, std::size_t count) {
        AddSong("song", MakeLevel(notation));
        Build();
        scene.pitchDetector->StopMic();
        gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
        for (int f = 0; f < 60 * 10 && gc->obstacles().size() < count; ++f) Frames(1);
        ASSERT_GE(gc->obstacles().size(), count);
        for (Obstacle* o : gc->obstacles()) Place(*o, 100.0f);
        // Silent all along, the fish swam to the first gap's lane; every test starts it afresh.
        puffkin->HardRestart();
        Log();
    }
    int LaneOfNote(int note) const {
        const auto& lanes = gc->currentLevel()->levels();
        for (std::size_t i = 0; i < lanes.size(); ++i)
            if (int(lanes[i].note) == note) return int(i);
        return -1;
    }
    // The obstacle whose gap is on the lane of `note`.
    Obstacle& OfNote(int note) {
        for (Obstacle* o : gc->obstacles())
            if (o->level() == LaneOfNote(note)) return *o;
        throw std::runtime_error("no obstacle of that note");
    }
};

}  // namespace

TEST_F(EarTest, AnOctaveOffTheExpectedNoteIsTakenAsIt) {
    // Lanes G4, B4, D5: nothing an octave below is a lane.
    SetUpNotes("G4\nB4\nD5\n", 3);
    const int d5 = LaneOfNote(74);
    struct {
        int sung;
        int lane;  // where the fish goes with D5 ahead; -1: below the lanes, lane 0
    } cases[] = {{62, d5}, {61, d5}, {63, d5}, {86, d5}, {60, 0}, {75, d5}, {71, LaneOfNote(71)}};
    for (auto c : cases) {
        Place(OfNote(74), 100.0f);
        puffkin->ChangeLevel(1, 3);
        Place(OfNote(74), X() + 2.0f);
        EXPECT_EQ(gc->ExpectedLane(), d5);
        Sing({c.sung, c.sung, c.sung});
        EXPECT_EQ(puffkin->level(), c.lane) << "sung " << c.sung;
    }
    // Inside the gap the same: the fish stays in it.
    Place(OfNote(74), X() - 0.5f);
    Sing({62, 62});
    EXPECT_EQ(puffkin->level(), d5);
    EXPECT_EQ(gc->lastTones().back(), 74);
}

TEST_F(EarTest, WhenLanesSpanMoreThanAnOctaveALaneNoteIsStillFollowed) {
    // D4, G4, B4, D5, F#5: D4 and D5 are both lanes (the top stays in the band: no transposition).
    SetUpNotes("D5\nD4\nF#5\nG4\nB4\n", 3);
    ASSERT_EQ(gc->transposition(), 0);
    Place(OfNote(74), X() + 2.0f);
    ASSERT_EQ(gc->ExpectedLane(), LaneOfNote(74));
    Sing({62, 62});  // the lane D4: the player may mean it
    EXPECT_EQ(puffkin->level(), LaneOfNote(62));
    Sing({63, 63});  // not a lane's note, an octave and a semitone from D5
    EXPECT_EQ(puffkin->level(), LaneOfNote(74));
    Sing({78, 78});  // F#5, a lane, 4 semitones from D5: followed
    EXPECT_EQ(puffkin->level(), LaneOfNote(78));
    // With D4 expected, the octave above is a lane too.
    Place(OfNote(74), 100.0f);
    Place(OfNote(62), X() + 2.0f);
    Sing({74, 74});
    EXPECT_EQ(puffkin->level(), LaneOfNote(74));
    Sing({73, 73});  // C#5: taken as D4
    EXPECT_EQ(puffkin->level(), LaneOfNote(62));
}

TEST_F(EarTest, TheExpectedGapIsTheOnePassedThenTheNextOne) {
    SetUpNotes("G4\nB4\nD5\n", 3);
    Obstacle &g = OfNote(67), &b = OfNote(71);
    Place(g, X() - 0.5f);
    Place(b, X() + 3.0f);
    EXPECT_EQ(gc->ExpectedLane(), LaneOfNote(67));
    Place(g, X() - g.size().x - 0.05f);  // just left behind
    EXPECT_EQ(gc->ExpectedLane(), LaneOfNote(71));
    Place(b, 100.0f);
    Place(g, 100.0f);
    Place(OfNote(74), 100.0f);
    EXPECT_EQ(gc->ExpectedLane(), LaneOfNote(67));  // the first in spawn order ahead
}

TEST_F(EarTest, AD5WhoseFirstFramesReadD4PassesTheGap) {
    // Two gaps: G4 then D5. Each settled event reads the note the singer means, except the first
    // four events on D5, whose frames the tracker reads an octave low (about 0.7 s).
    AddSong("song", MakeLevel("G4\nD5\n"));
    Build();
    scene.pitchDetector->StopMic();
    int won = 0, lost = 0;
    gc->onWinGame += [&] { ++won; };
    gc->onFailGame += [&] { ++lost; };
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    int onD5 = 0;
    for (int f = 0; f < 60 * 30 && won + lost == 0; ++f) {
        Frames(1);
        if (f % 11 != 0) continue;  // an event every 0.18 s
        const std::int32_t lane = gc->ExpectedLane();
        const int note = lane < 0 ? 67 : int(gc->currentLevel()->levels()[std::size_t(lane)].note);
        int heard = note;
        if (note == 74 && onD5++ < 4) heard = 62;
        Sing(std::vector<int>(12, heard));
    }
    EXPECT_GT(onD5, 4);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(won, 1);
}

TEST_F(EarTest, QuickSteeringFollowsConfidentReadingsAndHoldsOffTheSettledEvents) {
    SetUpNotes("C4\nE4\nG4\n", 3);
    auto hear = [&](FastReading r, int times) {
        for (int i = 0; i < times; ++i) scene.pitchDetector->onFastPitch.Invoke(r);
    };
    gc->SetSteering(GameController::Steering::Steady);
    EXPECT_FALSE(scene.saveGame->IsQuickSteering());
    // Steady: a fast reading moves nothing.
    Ahead(2);
    puffkin->ChangeLevel(0, 3);
    hear(Reading(67), 5);
    EXPECT_EQ(puffkin->level(), 0);

    gc->SetSteering(GameController::Steering::Quick);
    EXPECT_TRUE(scene.saveGame->IsQuickSteering());
    hear(Reading(67), GameController::kQuickAgreeing - 1);
    EXPECT_EQ(puffkin->level(), 0);  // not yet enough readings
    hear(Reading(67), 1);
    EXPECT_EQ(puffkin->level(), 2);
    // Unsure, silent or off every lane: nothing moves.
    for (FastReading r : {Reading(60, 0.5f), Reading(60, 0.97f, -50.0f), Reading(80), Reading(40)}) {
        hear(r, 5);
        EXPECT_EQ(puffkin->level(), 2) << r.hz;
    }
    // The settled events describe older sound: while the fast readings steer they wait.
    Sing({60, 60, 60});
    EXPECT_EQ(puffkin->level(), 2);
    Frames(int(GameController::kQuickHoldSeconds * 60) + 2);
    Sing({60, 60, 60});
    EXPECT_EQ(puffkin->level(), 0);
    // The octave guard holds for fast readings too: G3 with G4 ahead.
    hear(Reading(55), 5);
    EXPECT_EQ(puffkin->level(), 2);
}

TEST_F(EarTest, QuickSteeringRidesOutVibratoAndAVoiceALittleOff) {
    // Lanes C4, D4, E4 (60, 62, 64): a voice swinging 35 cents around a D4 sung 30 cents sharp
    // never leaves the D4 gap it aims at; an E4 held instead gets the fish there once the
    // last D4 reading has gone by.
    SetUpNotes("C4\nD4\nE4\n", 3);
    gc->SetSteering(GameController::Steering::Quick);
    Ahead(1, 4.0f);
    for (int i = 0; i < 40; ++i) {
        FastReading r;
        r.hz =
            RAPTPitchDetectorExtensions::MidiToHerz(62) * std::pow(2.0f, (30.0f + 35.0f * std::sin(i * 0.9f)) / 1200);
        r.confidence = 0.95f;
        r.db = -20;
        scene.pitchDetector->onFastPitch.Invoke(r);
        if (i < GameController::kQuickAgreeing) continue;
        EXPECT_EQ(puffkin->level(), 1) << i;
    }
    for (int i = 0; i < GameController::kQuickReadings - 1; ++i) scene.pitchDetector->onFastPitch.Invoke(Reading(64));
    EXPECT_EQ(puffkin->level(), 1);
    scene.pitchDetector->onFastPitch.Invoke(Reading(64));
    EXPECT_EQ(puffkin->level(), 2);
}

TEST_F(EarTest, TheSteeringChoiceIsKeptAndReadWhenALevelStarts) {
    SetUpNotes("C4\nE4\nG4\n", 1);
    gc->SetSteering(GameController::Steering::Quick);
    EXPECT_EQ(store.GetInt(SaveGame::kQuickSteering, -1), 1);
    gc->SetSteering(GameController::Steering::Steady);
    EXPECT_EQ(store.GetInt(SaveGame::kQuickSteering, -1), 0);
    store.SetInt(SaveGame::kQuickSteering, 1);
    gc->RestartGame();
    EXPECT_EQ(gc->steering(), GameController::Steering::Quick);
}

}  // namespace puffkin::test
