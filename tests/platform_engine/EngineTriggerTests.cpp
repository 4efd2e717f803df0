/*
 * Checks how the engine reports overlaps between trigger areas. Recorder components write
 * callbacks into a shared string journal; a test moves, switches or destroys objects, steps
 * frames, then reads the journal back. Overlaps are looked for while a frame runs, so a change of
 * position shows up after the next step and not at once. The last test reacts inside the callback
 * itself and counts there instead of using the journal.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace puffkin;
using namespace puffkin::test;
using Strings = std::vector<std::string>;

namespace {
struct Pair {
    GameObject* a;
    GameObject* b;
};
// The box reaches 0.5 from its centre and the circle has radius 0.5, so along x they touch while
// the centres are less than 1 apart. B starts at x = 5, well clear, so a test begins without a
// contact.
Pair MakePair(Engine& engine, Strings& j) {
    auto& a = engine.CreateObject("A");
    a.AddComponent<Recorder>(&j, "A");
    TriggerArea::AddBox(a, {1, 1});
    auto& b = engine.CreateObject("B");
    b.AddComponent<Recorder>(&j, "B");
    TriggerArea::AddCircle(b, 0.5f);
    b.transform().SetLocalPosition(Vec3{5, 0, 0});
    return {&a, &b};
}
// Empties the whole journal, including the lines it filters out, so a second call sees just what
// was written since the first.
Strings Contacts(Strings& j) {
    Strings out;
    for (auto& s : j)
        if (s.find("Enter") != std::string::npos || s.find("Exit") != std::string::npos) out.push_back(s);
    j.clear();
    return out;
}
}  // namespace

TEST_F(EngineTest, EnterIsReportedOncePerStartOfOverlapToBothObjects) {
    Strings& j = journal;
    auto [a, b] = MakePair(engine, j);
    Frames(1);
    EXPECT_TRUE(Contacts(j).empty());
    b->transform().SetLocalPosition(Vec3{0.9f, 0, 0});
    Frames(1);
    EXPECT_EQ(Contacts(j), (Strings{"A:Enter B", "B:Enter A"}));
    Frames(5);
    EXPECT_TRUE(Contacts(j).empty()) << "still overlapping: no new report";
    b->transform().SetLocalPosition(Vec3{3, 0, 0});
    Frames(1);
    EXPECT_EQ(Contacts(j), (Strings{"A:Exit B", "B:Exit A"}));
    b->transform().SetLocalPosition(Vec3{0, 0, 0});
    Frames(1);
    EXPECT_EQ(Contacts(j), (Strings{"A:Enter B", "B:Enter A"}));
}

TEST_F(EngineTest, InactiveObjectsDoNotTouchAndTouchAgainWhenActivated) {
    Strings& j = journal;
    auto [a, b] = MakePair(engine, j);
    b->transform().SetLocalPosition(Vec3{0, 0, 0});
    b->SetActive(false);
    Frames(3);
    EXPECT_TRUE(Contacts(j).empty());
    b->SetActive(true);
    Frames(1);
    EXPECT_EQ(Contacts(j).size(), 2u);
    // A frame passes with the area off so that the contact ends. Whatever that writes is thrown
    // away, and switching the area on again must count as a fresh start of overlap.
    a->GetComponent<TriggerArea>()->SetEnabled(false);
    Frames(1);
    j.clear();
    a->GetComponent<TriggerArea>()->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Contacts(j), (Strings{"A:Enter B", "B:Enter A"}));
}

// A replay clears the old obstacles while the avatar is reset onto them: the areas of an object
// destroyed this frame, on it or on its children, touch nothing more.
TEST_F(EngineTest, AnObjectDestroyedThisFrameTouchesNothingThroughItsChildren) {
    Strings& j = journal;
    auto& a = engine.CreateObject("A");
    a.AddComponent<Recorder>(&j, "A");
    TriggerArea::AddBox(a, {1, 1});
    auto& parent = engine.CreateObject("Parent");
    auto& part = engine.CreateObject("Part", &parent);
    part.AddComponent<Recorder>(&j, "Part");
    TriggerArea::AddBox(part, {1, 1});
    parent.transform().SetLocalPosition(Vec3{5, 0, 0});
    Frames(1);
    j.clear();
    // The part is carried exactly onto A, and its parent is destroyed before the frame runs.
    // Without the destruction this frame would report an Enter.
    parent.transform().SetLocalPosition(Vec3{0, 0, 0});
    engine.Destroy(parent);
    Frames(1);
    EXPECT_TRUE(Contacts(j).empty());
    EXPECT_EQ(engine.Find("Part"), nullptr);
}

TEST_F(EngineTest, AreasScaleAndTurnWithTheirObject) {
    struct Case {
        const char* what;
        Vec3 scaleA;
        float rotA;
        Vec3 posB;
        bool touch;
    };
    // Worked from the 0.5 radius: the plain box ends at 0.5, leaving a gap of 0.7 to x = 1.2,
    // while scale 2 moves the edge to 1.0 and the gap to 0.2. Turned by 45 degrees, the corner
    // lies at 0.707, so 1.15 is in reach. Off the corner, (0.8, 0.8) is 0.42 away and (0.9, 0.9)
    // is 0.57 away, which a test of bounding boxes alone would wrongly accept.
    const Case cases[] = {
        {"apart", {1, 1, 1}, 0, {1.2f, 0, 0}, false},
        {"scaled box reaches", {2, 1, 1}, 0, {1.2f, 0, 0}, true},
        {"scaled along the other axis", {1, 2, 1}, 0, {1.2f, 0, 0}, false},
        {"turned box corner reaches", {1, 1, 1}, 45, {1.15f, 0, 0}, true},
        {"turned box misses above", {1, 1, 1}, 45, {0.95f, 0.95f, 0}, false},
        {"circle near the box corner", {1, 1, 1}, 0, {0.8f, 0.8f, 0}, true},
        {"circle just off the box corner", {1, 1, 1}, 0, {0.9f, 0.9f, 0}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessBackend be;
        Engine e(be);
        Strings j;
        {
            auto [a, b] = MakePair(e, j);
            a->transform().SetLocalScale(c.scaleA);
            a->transform().SetLocalRotation(c.rotA);
            b->transform().SetLocalPosition(c.posB);
            e.StepFrames(1, kDt);
            EXPECT_EQ(Contacts(j).size(), c.touch ? 2u : 0u);
        }
        // The Recorders point at j, which is destroyed before e because it is declared later.
        // Removing both objects and stepping once lets them go while j still exists.
        e.Destroy(*e.Find("A"));
        e.Destroy(*e.Find("B"));
        e.StepFrames(1, kDt);
    }
}

TEST_F(EngineTest, DestroyingFromAnEnterReportIsSafe) {
    struct Eater : ComponentOf<Eater> {
        int eaten = 0;
        void OnTriggerEnter(TriggerArea& other) override {
            ++eaten;
            engine().Destroy(other.gameObject());
            // The repeated call is deliberate: destroying an object twice in one callback must
            // neither fail nor produce a second report.
            engine().Destroy(other.gameObject());
        }
    };
    auto& eater = engine.CreateObject("eater");
    TriggerArea::AddBox(eater, {2, 2});
    auto& e = eater.AddComponent<Eater>();
    for (int i = 0; i < 5; ++i) {
        auto& food = engine.CreateObject("food");
        TriggerArea::AddCircle(food, 0.2f);
        food.transform().SetLocalPosition(Vec3{0.1f * float(i), 0, 0});
    }
    Frames(1);
    EXPECT_EQ(e.eaten, 5);
    EXPECT_EQ(engine.Find("food"), nullptr);
    Frames(2);
    EXPECT_EQ(e.eaten, 5);
}
