/*
 * Checks the avatar's sizes, inflating and deflating, swimming between lanes, bumps at the edge,
 * the fall after piercing, and touches. PuffkinTest calls the avatar's methods directly and steps
 * frames to let the timed changes run. PuffkinTouchTest goes through the engine's trigger areas
 * instead and counts the avatar's events while real obstacles and bonuses scroll in. Most checks
 * depend on frame counts at 60 a second, so they are tied to the avatar's durations and speeds.
 */
#include <algorithm>
#include <cmath>

#include "gameplay/Bonus.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Puffkin.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "platform/ui/ParticleEmitter.h"
#include "tests/gameplay/items/ItemsFixture.h"

namespace puffkin::test {
namespace {

using State = Puffkin::State;

// Uses the default gap of 0.2 of the screen height, 2 world units, and binds this avatar for the
// controller too.
struct PuffkinTest : ItemsTest {
    void SetUp() override { Build(); }
    float Y() const { return puffkin->transform().position().y; }
    // Reads the drawn height from the renderer, so it shows the real scale in the middle of a
    // change, whatever state() reports.
    float BodyHeight() const { return puffkin->_spriteRenderer->bounds().height(); }
};

// Inflated the avatar is a fifth of the screen height, deflated a quarter of that. The sparks need
// a local scale of 4 because 4 times 0.25 gives 1, their size on the inflated body.
TEST_F(PuffkinTest, SetUpSizesAndPosesFromTheScreen) {
    EXPECT_FLOAT_EQ(H(), 10.0f);
    EXPECT_FLOAT_EQ(puffkin->explodedHeight(), 2.0f);
    EXPECT_FLOAT_EQ(puffkin->implodedHeight(), 0.5f);
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_NEAR(BodyHeight(), 0.5f, 1e-5);  // starts deflated
    EXPECT_FLOAT_EQ(puffkin->initialPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(puffkin->initialPosition().y, 1.5f);
    EXPECT_FLOAT_EQ(puffkin->playPosition().x, -W() / 4);
    EXPECT_FLOAT_EQ(puffkin->playPosition().y, 1.5f);
    // The sparks keep their inflated size: local scale 4 while the body is at a quarter.
    for (Transform* t : puffkin->_unscalableComponents) EXPECT_NEAR(t->localScale().x, 4.0f, 1e-5);
    for (Renderer* r : puffkin->_disappearingComponents) EXPECT_FLOAT_EQ(r->alpha(), 0.0f);
}

// Looks the parts up by name and checks for null with ASSERT first, since the lines after it
// dereference them. The sorting orders must keep lid above pupil above body, or the blink would
// not hide the pupil.
TEST_F(PuffkinTest, TemplateKeepsBodyPartsAsSeparateChildren) {
    GameObject& root = puffkin->gameObject();
    for (const char* part : {"Body", "Fin", "Spines"}) {
        GameObject* child = root.FindChild(part);
        ASSERT_NE(child, nullptr) << part;
        EXPECT_NE(child->GetComponent<Sprite>(), nullptr) << part;
    }
    // Lid and pupil share a parent at the centre of the eye white, so the blink (lid to local
    // height 0) closes the eye; at rest the lid sits below it, drawn above the pupil.
    GameObject* eye = root.FindChild("Eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_NEAR(eye->transform().localPosition().x, 0.3f, 1e-6);
    EXPECT_NEAR(eye->transform().localPosition().y, 0.15f, 1e-6);
    GameObject* lid = eye->FindChild("EyeLid");
    GameObject* pupil = eye->FindChild("Pupil");
    ASSERT_NE(lid, nullptr);
    ASSERT_NE(pupil, nullptr);
    ASSERT_NE(lid->GetComponent<Sprite>(), nullptr);
    ASSERT_NE(pupil->GetComponent<Sprite>(), nullptr);
    EXPECT_NEAR(lid->transform().localPosition().x, 0.0f, 1e-6);
    EXPECT_NEAR(lid->transform().localPosition().y, -0.22f, 1e-6);
    EXPECT_NEAR(pupil->transform().localPosition().x, 0.03f, 1e-6);
    EXPECT_NEAR(pupil->transform().localPosition().y, 0.0f, 1e-6);
    EXPECT_GT(lid->GetComponent<Sprite>()->sortingOrder(), pupil->GetComponent<Sprite>()->sortingOrder());
    EXPECT_GT(pupil->GetComponent<Sprite>()->sortingOrder(),
              root.FindChild("Body")->GetComponent<Sprite>()->sortingOrder());
    // Closed, the lid (0.3 across) covers the whole eye white (radius 0.13).
    EXPECT_GE(lid->GetComponent<Sprite>()->size.x / 2, 0.13f);
    EXPECT_NE(root.GetComponent<TriggerArea>(), nullptr);
    ASSERT_NE(puffkin->_audioSource, nullptr);
    EXPECT_NE(puffkin->_audioSource->clip, nullptr);
}

// The silence timer restarts with each Implode, even on a deflated avatar. TryExplode is refused
// at 24 frames, 0.4 s, and accepted at 30, exactly 0.5 s.
TEST_F(PuffkinTest, InflatesOnlyAfterHalfASecondOfSilence) {
    puffkin->Implode();  // deflated already: only restarts the silence timer
    EXPECT_EQ(puffkin->state(), State::Imploded);
    Frames(24);  // 0.4 s
    puffkin->TryExplode();
    EXPECT_EQ(puffkin->state(), State::Imploded);
    Frames(6);  // 0.5 s
    puffkin->TryExplode();
    EXPECT_EQ(puffkin->state(), State::Exploding);
    // 13 frames are 0.217 s, just past the inflate time of 0.2 s.
    Frames(13);
    EXPECT_EQ(puffkin->state(), State::Exploded);
    EXPECT_NEAR(BodyHeight(), 2.0f, 1e-4);
    for (Renderer* r : puffkin->_disappearingComponents) EXPECT_NEAR(r->alpha(), 0.75f, 1e-5);
    for (Transform* t : puffkin->_unscalableComponents) EXPECT_NEAR(t->localScale().x, 1.0f, 1e-5);

    puffkin->_implodeDuration = 1.0f;  // a slow deflate, so the silence timer runs out during it
    puffkin->Implode();
    EXPECT_EQ(puffkin->state(), State::Imploding);
    // 36 frames are 0.6 s, so the silence has lasted long enough and only the running deflate can
    // refuse the call. The 30 frames after it bring the total to 1.1 s, past the slowed deflate.
    Frames(36);
    puffkin->TryExplode();  // never while deflating
    EXPECT_EQ(puffkin->state(), State::Imploding);
    Frames(30);
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_NEAR(BodyHeight(), 0.5f, 1e-4);
}

// Explode needs no silence beforehand, unlike TryExplode. The deflate has to cancel the running
// inflate: if both went on, they would compete for scale and transparency, and the later one to
// finish would decide.
TEST_F(PuffkinTest, DeflateDuringInflateWins) {
    puffkin->Explode();
    Frames(3);  // inflate (0.2 s) still running
    puffkin->Implode();
    Frames(30);  // past the end of both
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_NEAR(BodyHeight(), 0.5f, 1e-4);
    for (Renderer* r : puffkin->_disappearingComponents) EXPECT_NEAR(r->alpha(), 0.0f, 1e-5);
}

// The deflated body can move (2 - 0.5) / 2 = 0.75 up or down from the lane's centre before its
// edge meets the gap's edge. The sub-level takes its share of that: -1 of 2 steps down gives
// -0.375, and 2 of 2 steps up gives the full 0.75. Lane 7 of 3 is clamped to the top lane.
TEST_F(PuffkinTest, LaneTargetsAndHeightsInsideTheGap) {
    // holeSize 2 (0.2 of H), deflated height 0.5, three lanes.
    ASSERT_FLOAT_EQ(gc->holeSize(), 2.0f);
    const float lane = (Top() - Bottom()) / 3;
    struct Case {
        int level, sub;
        unsigned down, up;
        float expected;
    } cases[] = {
        {0, 0, 0, 0, Bottom() + lane * 0.5f},
        {1, 0, 0, 0, Bottom() + lane * 1.5f},
        {2, 0, 0, 0, Bottom() + lane * 2.5f},
        {1, 1, 1, 1, Bottom() + lane * 1.5f + 0.75f},
        {1, -1, 2, 1, Bottom() + lane * 1.5f - 0.375f},
        {1, 2, 1, 2, Bottom() + lane * 1.5f + 0.75f},  // at c the edge touches the gap's edge
        {7, 0, 0, 0, Bottom() + lane * 2.5f},          // clamped
    };
    for (const Case& c : cases) {
        puffkin->ChangeLevel(c.level, 3, c.sub, c.down, c.up);
        EXPECT_NEAR(puffkin->desiredPosition(), c.expected, 1e-5) << c.level << " " << c.sub;
    }
}

TEST_F(PuffkinTest, SwimsAtItsSpeedAndArrivesExactly) {
    puffkin->ChangeLevel(2, 3);
    const float start = Y(), target = puffkin->desiredPosition();
    // Ensures that the first frame's step of 10/60, about 0.17, is not cut short by arriving.
    ASSERT_GT(target - start, 0.5f);
    Frames(1);
    EXPECT_NEAR(Y() - start, 10.0f / 60, 1e-4);
    // Two seconds at 10 units a second cover more than the whole screen, so the avatar must have
    // arrived, and exact equality shows that it does not jitter around the target.
    Frames(120);
    EXPECT_EQ(Y(), target);
}

// A bump needs both a target lane out of range and an avatar already on that edge lane. From lane
// 1, a request for -1 merely clamps to lane 0. During a bump level() keeps the edge lane, so the
// avatar knows where to swim back to.
TEST_F(PuffkinTest, BumpsOnlyFromTheEdgeLaneAndNotTwice) {
    puffkin->ChangeLevel(1, 3);
    Frames(60);
    puffkin->ChangeLevel(-1, 3);  // from lane 1: clamps to lane 0, no bump
    EXPECT_FALSE(puffkin->isBouncing());
    EXPECT_EQ(puffkin->level(), 0);
    Frames(60);
    const float lane0 = Y();
    puffkin->ChangeLevel(-1, 3);  // from lane 0: bump down
    EXPECT_TRUE(puffkin->isBouncing());
    EXPECT_EQ(puffkin->level(), 0);
    // Takes the minimum over every frame because the avatar swims back from its extreme point, and
    // a single reading afterwards would miss it.
    auto lowestDuring = [&](int frames) {
        float lowest = 1e9f;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            lowest = std::min(lowest, Y());
        }
        return lowest;
    };
    Frames(5);
    EXPECT_LT(Y(), lane0);
    puffkin->ChangeLevel(-1, 3);  // no second bump while one runs
    // The bump takes 0.25 s and puts the deflated edge exactly on the screen's lower edge.
    EXPECT_NEAR(lowestDuring(11), ScreenService::BottomLeft().y + puffkin->implodedHeight() / 2, 1e-4);
    Frames(60);
    EXPECT_EQ(Y(), lane0);  // swam back

    puffkin->ChangeLevel(2, 3);
    Frames(120);
    puffkin->ChangeLevel(3, 3);  // from the top lane: bump up
    EXPECT_TRUE(puffkin->isBouncing());
    float highest = -1e9f;
    for (int i = 0; i < 16; ++i) {
        Frames(1);
        highest = std::max(highest, Y());
    }
    EXPECT_NEAR(highest, ScreenService::TopRight().y - puffkin->implodedHeight() / 2, 1e-4);
}

// With zero lanes a lane height would come from a division by zero. The call must leave the old
// target alone, since a NaN there would spread into the position.
TEST_F(PuffkinTest, NoLanesMeansNoMove) {
    const float before = puffkin->desiredPosition();
    puffkin->ChangeLevel(0, 0);
    EXPECT_EQ(puffkin->desiredPosition(), before);
    EXPECT_FALSE(std::isnan(puffkin->desiredPosition()));
}

// Only switching sparks on sets the flag. Switching them off neither sets nor clears it, so it
// remembers a touch until ClearGameValues or a restart.
TEST_F(PuffkinTest, SparksSetTheTouchedFlag) {
    puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, false);
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
    EXPECT_TRUE(puffkin->wasTouchedObstacleDuringGame());
    EXPECT_TRUE(puffkin->_bottomSparks->IsPlaying());
    EXPECT_FALSE(puffkin->_upperSparks->IsPlaying());
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, false);
    EXPECT_FALSE(puffkin->_bottomSparks->IsPlaying());
    puffkin->ClearGameValues();
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
}

// Once pierced, the avatar ignores Explode and a second Pierce until HardRestart. The fall is over
// within 62 frames, about a second, and ends by deactivating the object, so the restart has to
// reactivate it as well as reset rotation, position, size and the touched flag.
TEST_F(PuffkinTest, PierceSpinsAwayThenHidesUntilHardRestart) {
    puffkin->HardRestart();
    puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
    puffkin->Pierce();
    EXPECT_EQ(puffkin->state(), State::Piercing);
    EXPECT_TRUE(puffkin->_audioSource->IsPlaying());
    puffkin->Explode();  // a falling fish does not inflate
    puffkin->Pierce();   // nor start over
    EXPECT_EQ(puffkin->state(), State::Piercing);
    const Vec3 start = puffkin->transform().position();
    Frames(30);
    EXPECT_NE(puffkin->transform().localRotation(), 0.0f);
    const Vec3 mid = puffkin->transform().position();
    // Only bounds the distance at half a second: the avatar must have moved more than 0.5 but less
    // than 5 units, without fixing the exact path.
    EXPECT_NEAR(std::hypot(mid.x - start.x, mid.y - start.y), 0.0f, 5.0f);
    EXPECT_GT(std::hypot(mid.x - start.x, mid.y - start.y), 0.5f);
    Frames(32);
    EXPECT_EQ(puffkin->state(), State::Pierced);
    EXPECT_FALSE(puffkin->gameObject().activeSelf());

    puffkin->HardRestart();
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_TRUE(puffkin->gameObject().activeSelf());
    EXPECT_EQ(puffkin->transform().localRotation(), 0.0f);
    EXPECT_FLOAT_EQ(puffkin->transform().position().x, puffkin->playPosition().x);
    EXPECT_FLOAT_EQ(Y(), puffkin->playPosition().y);
    EXPECT_NEAR(BodyHeight(), 0.5f, 1e-5);
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
    Frames(60);  // nothing of the fall comes back
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_TRUE(puffkin->gameObject().activeSelf());
}

// The restart comes after 20 frames, while the avatar is still falling. The 60 frames after it run
// past the moment when the fall would have ended, so a leftover step would hide the avatar or
// change its state.
TEST_F(PuffkinTest, HardRestartDuringTheFallCancelsIt) {
    puffkin->Pierce();
    Frames(20);
    puffkin->HardRestart();
    Frames(60);
    EXPECT_EQ(puffkin->state(), State::Imploded);
    EXPECT_TRUE(puffkin->gameObject().activeSelf());
    EXPECT_NEAR(BodyHeight(), 0.5f, 1e-5);
}

// Unlike HardRestart, this moves the avatar back over time, and 20 frames, a third of a second,
// must be enough from the top lane.
TEST_F(PuffkinTest, SoftRestartGlidesBackAndClearsCounters) {
    puffkin->HardRestart();
    puffkin->ChangeLevel(2, 3);
    Frames(60);
    puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, true);
    puffkin->SoftRestart();
    EXPECT_FALSE(puffkin->wasTouchedObstacleDuringGame());
    Frames(20);
    EXPECT_NEAR(Y(), puffkin->playPosition().y, 1e-5);
}

// Touches through the engine's trigger areas, with real obstacles and bonuses.
struct PuffkinTouchTest : PuffkinTest {
    int collided = 0, picked = 0;
    // The counter as seen from inside the event handler, which shows whether it was raised before
    // or after the event.
    std::vector<int> counterWhenPicked;
    void SetUp() override {
        // With another Puffkin bound to the controller, a touch does not pierce this one. The run
        // goes on, and a second, unwanted event would show up in the counts.
        Build(0.2f, 0.06f, {"C4", "E4", "G4"}, false);
        puffkin->onCollided += [this] { ++collided; };
        puffkin->onPickedBonus += [this] {
            ++picked;
            counterWhenPicked.push_back(puffkin->bonusCounter());
        };
        puffkin->HardRestart();
        Run();
    }
    Obstacle& Spawn(LevelSO::MarkType type, int lane) {
        GameObject& copy = engine.Instantiate(*templates.obstacle);
        Obstacle* o = copy.GetComponent<Obstacle>();
        o->Init(lane, Mark(type, 60, 1));
        return *o;
    }
    // ChangeLevel has to come first, because it computes the desired position used on the next
    // line. Setting the position directly skips the swim, so the avatar is in place before an
    // obstacle arrives.
    void PutPuffkinOnLane(int lane) {
        puffkin->ChangeLevel(lane, 3);
        puffkin->transform().SetPosition(puffkin->playPosition().x, puffkin->desiredPosition());
    }
};

// The obstacle starts at the right screen edge and has to cover three quarters of the screen width
// to reach the avatar. The lower half blocks lane 0 and must report its touch once, not once per
// frame of overlap.
TEST_F(PuffkinTouchTest, FixedObstacleOnAnotherLaneCountsOnce) {
    PutPuffkinOnLane(0);
    Spawn(LevelSO::MarkType::Obstacle, 2);
    Frames(5 * 60);
    EXPECT_EQ(collided, 1);
}

// The deflated avatar has 0.75 units free above and below in the 2-unit gap. The same five seconds
// are enough for a hit in the test above, so the obstacle does pass the avatar here.
TEST_F(PuffkinTouchTest, PassingThroughTheGapTouchesNothing) {
    PutPuffkinOnLane(1);
    Spawn(LevelSO::MarkType::Obstacle, 1);
    Frames(5 * 60);
    EXPECT_EQ(collided, 0);
}

// The avatar was already in the gap when the obstacle changed lanes, so the touch is not the
// player's mistake and raises no event. The log line proves that contact took place and was
// dropped.
TEST_F(PuffkinTouchTest, MovableObstacleGlidingOntoThePuffkinIsDropped) {
    PutPuffkinOnLane(1);
    Obstacle& o = Spawn(LevelSO::MarkType::MovableObstacle, 1);
    // Wait until the avatar is inside the obstacle's horizontal extent.
    for (int i = 0; i < 600 && o.transform().position().x > puffkin->transform().position().x - 0.5f; ++i) Frames(1);
    Log();
    o.ChangeLevel(2, 3);  // the lower half glides up over the avatar
    Frames(20);
    EXPECT_EQ(collided, 0);
    EXPECT_NE(Log().find("MOVABLE: Drop collision\n"), std::string::npos);
}

// The exemption above is not for movable obstacles as such: one that scrolls into the avatar from
// the side counts like a fixed one.
TEST_F(PuffkinTouchTest, MovableObstacleMetFromOutsideCounts) {
    PutPuffkinOnLane(0);
    Spawn(LevelSO::MarkType::MovableObstacle, 2);
    Frames(5 * 60);
    EXPECT_EQ(collided, 1);
}

// The tag alone is enough. The rock has no Obstacle component, so the touch handling has to cope
// without one.
TEST_F(PuffkinTouchTest, ObstacleTagWithoutObstacleCounts) {
    GameObject& rock = engine.CreateObject("Rock");
    rock.SetTag("Obstacle");
    TriggerArea::AddBox(rock, {1, 1});
    rock.transform().SetPosition(puffkin->transform().position());
    Frames(2);
    EXPECT_EQ(collided, 1);
}

// The bonus scrolls along lane 1 through the waiting avatar and must count once despite several
// frames of overlap. Listeners may read bonusCounter() inside the event and see the new value,
// here 1.
TEST_F(PuffkinTouchTest, BonusIsPickedOnceAndCountedBeforeTheEvent) {
    PutPuffkinOnLane(1);
    GameObject& copy = engine.Instantiate(*templates.bonus);
    Bonus* bonus = copy.GetComponent<Bonus>();
    bonus->Init(1);
    Log();
    Frames(5 * 60);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(puffkin->bonusCounter(), 1);
    ASSERT_EQ(counterWhenPicked.size(), 1u);
    EXPECT_EQ(counterWhenPicked[0], 1);
    EXPECT_NE(Log().find("Collision with bonus\n"), std::string::npos);
}

}  // namespace
}  // namespace puffkin::test
