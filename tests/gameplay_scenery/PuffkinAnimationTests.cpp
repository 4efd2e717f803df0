/*
 * Checks the idle animations of the Puffkin: a blinking lid, a pupil that glances aside and a fin
 * that flaps. Blinks and glances run on random countdowns, so the tests watch for the moment a
 * countdown jumps up and check the time between jumps against the allowed range. The fin follows a
 * sine of its own accumulated time, so each frame is compared with the formula. The last tests
 * attach all three to a built Puffkin, where the parts are found by name, and to one with parts
 * missing.
 */
#include <cmath>
#include <set>
#include <vector>

#include "gameplay/Puffkin.h"
#include "gameplay/PuffkinEyeLid.h"
#include "gameplay/PuffkinEyePupil.h"
#include "gameplay/PuffkinFin.h"
#include "gameplay/Scenery.h"
#include "gameplay/Templates.h"
#include "tests/gameplay_scenery/SceneryFixture.h"

using namespace puffkin;
using namespace puffkin::test;

namespace {

using Side = PuffkinEyePupil::Side;

TEST_F(SceneryTest, BlinksOnTheFirstFrameThenEveryOneToFiveSeconds) {
    GameObject& fish = engine.CreateObject("Fish");
    GameObject& lid = fish.CreateChild("EyeLid");
    lid.transform().SetLocalPosition(0.3f, 0.15f);
    auto& blink = lid.AddComponent<PuffkinEyeLid>();
    Frames(1);
    EXPECT_FLOAT_EQ(blink.openEyePosition(), 0.15f);
    EXPECT_GE(blink.timeToNextBlink(), 1.0f) << "the first blink started on the first frame";
    EXPECT_LE(blink.timeToNextBlink(), 5.0f);

    // Closed a quarter of a second later, open again after half of it.
    Frames(7);  // 0.1167 s into the blink
    // The lowest point falls at about 0.125 s, between this frame and the next, so both are
    // checked to be near 0 and not exactly there.
    EXPECT_LT(lid.transform().localPosition().y, 0.02f);
    Frames(1);  // 0.133: past the bottom
    EXPECT_LT(lid.transform().localPosition().y, 0.02f);
    Frames(7);  // 0.25: open
    EXPECT_NEAR(lid.transform().localPosition().y, 0.15f, 1e-5);
    EXPECT_FLOAT_EQ(lid.transform().localPosition().x, 0.3f);

    // Later blinks: the countdown jumps back up when one starts.
    std::vector<double> starts = {engine.Time() - 15 * kDt};
    float previous = blink.timeToNextBlink();
    float lowest = 1, highest = 0;
    for (int frame = 0; frame < 60 * 120; ++frame) {
        Frames(1);
        const float y = lid.transform().localPosition().y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        // The countdown falls from frame to frame, so a rise means that a new interval was drawn,
        // which happens when a blink starts.
        if (blink.timeToNextBlink() > previous) starts.push_back(engine.Time());
        previous = blink.timeToNextBlink();
    }
    // Two minutes with intervals around 3 s give about 40 starts; 25 leaves room for an unlucky
    // draw.
    ASSERT_GE(starts.size(), 25u);
    double shortest = 10, longest = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const double gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, 1.0 - 1e-6);
        // A blink can begin only on a frame, so an interval may run up to one frame over its drawn
        // length.
        EXPECT_LE(gap, 5.0 + kDt + 1e-6);
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
    }
    EXPECT_LT(shortest, 2.0) << "intervals are drawn, not fixed";
    EXPECT_GT(longest, 4.0);
    EXPECT_NEAR(lowest, 0.0f, 2e-3) << "closed to the local height 0";
    EXPECT_NEAR(highest, 0.15f, 1e-5);
}

TEST(PuffkinEyePupil, ChoosesTheNextSideByTheTable) {
    struct Case {
        bool scrolling;
        Side from;
        Side low, high;
    };
    // At rest the pupil always leaves its current side: from Center, r = 4 gives Right and r = 5
    // gives Left. While scrolling, each row has the same outcome, Right for 0 to 4 and Center for
    // 5 to 9, so the pupil may stay where it is but is not sent Left.
    const Case cases[] = {
        {true, Side::Center, Side::Right, Side::Center}, {true, Side::Left, Side::Right, Side::Center},
        {true, Side::Right, Side::Right, Side::Center},  {false, Side::Center, Side::Right, Side::Left},
        {false, Side::Right, Side::Center, Side::Left},  {false, Side::Left, Side::Right, Side::Center},
    };
    for (const Case& c : cases)
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(PuffkinEyePupil::NextSide(c.from, c.scrolling, r), r <= 4 ? c.low : c.high)
                << "scrolling " << c.scrolling << ", from " << int(c.from) << ", r " << r;
}

struct PupilTest : SceneryTest {
    GameObject* pupil = nullptr;
    PuffkinEyePupil* glance = nullptr;
    void Build() {
        GameObject& fish = engine.CreateObject("Fish");
        pupil = &fish.CreateChild("Pupil");
        // This resting x becomes the centre position on the first frame; left and right are set as
        // absolute local x values on either side of it.
        pupil->transform().SetLocalPosition(0.33f, 0.15f);
        glance = &pupil->AddComponent<PuffkinEyePupil>();
        glance->_leftPosition = 0.28f;
        glance->_rightPosition = 0.38f;
    }
    // The settled sides seen over `seconds`, and the waits between moves.
    std::set<Side> Watch(double seconds, std::vector<double>& waits) {
        std::set<Side> seen;
        double lastMove = engine.Time();
        float previous = glance->timeToNextMove();
        for (int frame = 0; frame < int(seconds * 60); ++frame) {
            Frames(1);
            if (glance->timeToNextMove() > previous) {
                waits.push_back(engine.Time() - lastMove);
                lastMove = engine.Time();
            }
            previous = glance->timeToNextMove();
            // During a glide x lies between two sides, so it is compared only when no tween is
            // running on the pupil.
            if (!engine.Tweens().IsTweening(*pupil)) {
                const float x = pupil->transform().localPosition().x;
                EXPECT_NEAR(x, glance->PositionOf(glance->side()), 1e-5);
                seen.insert(glance->side());
            }
            EXPECT_FLOAT_EQ(pupil->transform().localPosition().y, 0.15f);
        }
        return seen;
    }
};

TEST_F(PupilTest, WandersAmongAllThreePositionsAtRest) {
    Build();
    Frames(1);
    // Unlike the lid, the pupil does not act on the first frame; it only draws its first wait.
    EXPECT_EQ(glance->side(), Side::Center);
    EXPECT_FLOAT_EQ(glance->centerPosition(), 0.33f);
    EXPECT_GE(glance->timeToNextMove(), 0.75f);
    EXPECT_LE(glance->timeToNextMove(), 2.0f);
    std::vector<double> waits;
    auto seen = Watch(60, waits);
    EXPECT_EQ(seen, (std::set<Side>{Side::Left, Side::Right, Side::Center}));
    // Waits of at most 2 s give about 29 moves or more in 60 s.
    ASSERT_GE(waits.size(), 25u);
    for (double w : waits) {
        EXPECT_GE(w, 0.75 - 1e-6);
        EXPECT_LE(w, 2.0 + kDt + 1e-6);
    }
}

TEST_F(PupilTest, LooksOnlyAheadOrRightWhileTheLevelScrolls) {
    // Scrolling starts before the pupil exists, so it has no chance to glance left at rest.
    StartScrolling();
    Build();
    std::vector<double> waits;
    auto seen = Watch(60, waits);
    EXPECT_EQ(seen, (std::set<Side>{Side::Right, Side::Center}));
    EXPECT_GE(waits.size(), 25u);
}

TEST_F(SceneryTest, FinFlapsFasterWithTheSpeedAndDarkensWhileTurnedAway) {
    for (bool scrolling : {false, true}) {
        if (scrolling) StartScrolling();
        GameObject& fin = engine.CreateObject("Fin");
        Sprite& picture = AddPicture(fin, {0.4f, 0.5f});
        // An opacity other than 1 shows that the fin writes only the colour channels.
        picture.color.a = 0.7f;
        auto& flap = fin.AddComponent<PuffkinFin>();
        flap._spriteRenderer = &picture;
        const float rate = 1.0f + (scrolling ? kLevelSpeed : 0.0f);
        bool sawDark = false, sawBright = false;
        // At the slow rate of 1, 400 frames bring the phase to 6.67, just over a full turn of
        // 6.28, so both the brightest and the darkest point are passed in either run.
        for (int n = 1; n <= 400; ++n) {
            Frames(1);
            const float phase = float(n * kDt) * rate;
            ASSERT_NEAR(flap.cumulativeTime(), phase, 1e-3);
            // Uses the fin's own time and not the computed phase: a drift of 1e-3, allowed above,
            // would be multiplied by 60 in the angle and fail its 1e-4 check.
            const float s = std::sin(flap.cumulativeTime());
            const Vec3 e = fin.transform().localEulerAngles();
            EXPECT_FLOAT_EQ(e.x, 0);
            EXPECT_NEAR(e.y, 60.0f * s, 1e-4);
            EXPECT_FLOAT_EQ(e.z, 0);
            // Only the negative half of the swing darkens: s = -0.5 gives 0.75 and s = -1 gives
            // 0.5, at an angle of -60 degrees.
            const float grey = s >= 0 ? 1.0f : 1.0f + 0.5f * s;
            EXPECT_NEAR(picture.color.r, grey, 1e-5);
            EXPECT_EQ(picture.color.r, picture.color.g);
            EXPECT_EQ(picture.color.r, picture.color.b);
            EXPECT_FLOAT_EQ(picture.color.a, 0.7f) << "opacity kept";
            sawDark |= grey < 0.55f;
            sawBright |= grey == 1.0f;
        }
        EXPECT_TRUE(sawDark);
        EXPECT_TRUE(sawBright);
        engine.DestroyImmediate(fin);
    }
}

TEST_F(SceneryTest, AttachesTheAnimationsToTheBuiltPuffkin) {
    Puffkin& puffkin = BuildPuffkin(engine);
    GameObject& root = puffkin.gameObject();
    PuffkinAnimations a = AddPuffkinAnimations(root);
    ASSERT_NE(a.eyeLid, nullptr);
    ASSERT_NE(a.pupil, nullptr);
    ASSERT_NE(a.fin, nullptr);
    GameObject* eye = root.FindChild("Eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(&a.eyeLid->gameObject(), eye->FindChild("EyeLid")) << "parts are found below the eye";
    EXPECT_EQ(&a.pupil->gameObject(), eye->FindChild("Pupil"));
    EXPECT_EQ(&a.fin->gameObject(), root.FindChild("Fin"));
    EXPECT_EQ(a.fin->_spriteRenderer, root.FindChild("Fin")->GetComponent<Sprite>());
    // The pupil (radius 0.06) stays inside the eye white (radius 0.13) at both ends of its travel.
    const float pupilX = eye->FindChild("Pupil")->transform().localPosition().x;
    EXPECT_NEAR(a.pupil->_leftPosition, pupilX - 0.04f, 1e-6);
    EXPECT_NEAR(a.pupil->_rightPosition, pupilX + 0.04f, 1e-6);
    const float pupilRadius = eye->FindChild("Pupil")->GetComponent<Sprite>()->size.x / 2;
    // Positions are relative to the eye, so with a radius of 0.06 the pupil's centre may be at
    // most 0.07 from the middle.
    for (float x : {a.pupil->_leftPosition, a.pupil->_rightPosition})
        EXPECT_LE(std::fabs(x) + pupilRadius, 0.13f + 1e-6) << x;

    // A second call must find the components already there and return them; a second fin component
    // would turn the same object twice.
    PuffkinAnimations again = AddPuffkinAnimations(root);
    EXPECT_EQ(again.eyeLid, a.eyeLid);
    EXPECT_EQ(again.pupil, a.pupil);
    EXPECT_EQ(again.fin, a.fin);
    std::vector<PuffkinFin*> fins;
    root.GetComponentsInChildren(fins, true);
    EXPECT_EQ(fins.size(), 1u);

    // The first blink closes the eye: the lid's centre reaches the eye white's centre (0.3, 0.15 in
    // the Puffkin's frame), then goes back to where it rests below it.
    Transform& lid = a.eyeLid->transform();
    // The lid's local position is relative to the eye, so it goes through world space into the
    // root's frame to be compared with (0.3, 0.15).
    auto lidInFish = [&] { return root.transform().InverseTransformPoint(lid.position().xy()); };
    float closest = 1;
    for (int frame = 0; frame < 12; ++frame) {
        Frames(1);
        const Vec2 p = lidInFish();
        closest = std::min(closest, std::hypot(p.x - 0.3f, p.y - 0.15f));
    }
    EXPECT_LT(closest, 0.01f);
    // Thirty frames in all are 0.5 s: the first blink is over, and the next can't start before 1
    // s, so the lid must be at rest.
    Frames(18);
    EXPECT_NEAR(lid.localPosition().y, -0.22f, 1e-5);
    EXPECT_EQ(a.fin->gameController(), gc) << "the controller comes from the injection container";
    EXPECT_EQ(a.pupil->gameController(), gc);
    EXPECT_GT(a.fin->cumulativeTime(), 0.0f);
}

TEST_F(SceneryTest, AMissingPuffkinPartIsNamedInTheLog) {
    GameObject& root = engine.CreateObject("Puffkin");
    root.CreateChild("Pupil");
    // Empties the captured log, so that the text searched below comes from the next call alone.
    Debug::TakeCaptured();
    PuffkinAnimations a = AddPuffkinAnimations(root);
    EXPECT_EQ(a.eyeLid, nullptr);
    EXPECT_NE(a.pupil, nullptr);
    EXPECT_EQ(a.fin, nullptr);
    const std::string log = Debug::TakeCaptured();
    EXPECT_NE(log.find("EyeLid"), std::string::npos) << log;
    EXPECT_NE(log.find("Fin"), std::string::npos) << log;
    // The one animation that was attached has to run without the other two parts.
    Frames(10);
}

}  // namespace
