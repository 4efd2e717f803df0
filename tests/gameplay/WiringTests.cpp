// Wiring and copying of the gameplay components: a missing service stops the wiring with its
// name, and a copy of a component in play takes its settings but none of its state.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "gameplay/Bonus.h"
#include "gameplay/EnvironmentObject.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Piano.h"
#include "gameplay/PlaneMover.h"
#include "gameplay/PuffkinEyePupil.h"
#include "gameplay/PuffkinFin.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/SoundHint.h"
#include "gameplay/TextHint.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Container.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"

namespace puffkin::test {
namespace {

// The walk starts at the object itself, so an object counts as under itself. Ancestors are
// compared by address: a copy's child is not under the original, however alike the two trees are.
bool IsUnder(const GameObject& o, const GameObject& ancestor) {
    for (const GameObject* p = &o; p; p = p->parent())
        if (p == &ancestor) return true;
    return false;
}

// Gives every component type a function of one signature, so that the case table can hold its
// address. The type is built without arguments, which leaves a SaveGame added this way to get its
// store from the container.
template <typename T> Component& Add(GameObject& o) { return o.AddComponent<T>(); }

enum class Service { Controller, Avatar, Microphone, Progress, Piano, Store };

// Binds a real instance of each service in `bound`, on a template so that their own wiring stays
// out of the case.
void BindServices(Engine& engine, MemoryPreferenceStore& store, const std::set<Service>& bound) {
    GameObject& services = engine.CreateTemplate("Services");
    Container& c = engine.Injection();
    if (bound.count(Service::Controller)) c.Bind(services.AddComponent<GameController>());
    if (bound.count(Service::Avatar)) c.Bind(services.AddComponent<Puffkin>());
    if (bound.count(Service::Microphone)) c.Bind(services.AddComponent<MicrophonePitchDetector>());
    // This SaveGame is handed its store directly, so Progress can be bound in a case that leaves
    // Store out.
    if (bound.count(Service::Progress)) c.Bind(services.AddComponent<SaveGame>(&store));
    if (bound.count(Service::Piano)) c.Bind(services.AddComponent<Piano>());
    // The type is spelled out because deduction would bind the store as MemoryPreferenceStore, and
    // a request for the interface is what the SaveGame cases test.
    if (bound.count(Service::Store)) c.Bind<IPreferenceStore>(store);
}

// Each row binds a chosen set of services, adds one component and runs the injection. A row with a
// missing service must throw a WiringError that names the component, its object and that service.
TEST(GameplayWiring, AComponentWithoutAServiceItNeedsStopsTheWiringNamingBoth) {
    struct Case {
        const char* component;
        Component& (*add)(GameObject&);
        std::set<Service> bound;
        // Null marks a row whose wiring must succeed.
        const char* missing;
    };
    // Store is absent on purpose: only the SaveGame rows turn on it.
    const std::set<Service> all = {Service::Controller, Service::Avatar, Service::Microphone, Service::Progress,
                                   Service::Piano};
    // Erases from a copy, so the full set stays intact for the rows that follow.
    auto without = [&](Service s) {
        std::set<Service> b = all;
        b.erase(s);
        return b;
    };
    // The first row shows that a controller does not need a bound controller. Where several
    // services could be missing, the row fixes which one is named: Obstacle has the controller
    // bound, so the avatar is reported.
    const Case cases[] = {
        {"GameController", &Add<GameController>, without(Service::Controller), nullptr},
        {"GameController", &Add<GameController>, without(Service::Avatar), "puffkin::Puffkin"},
        {"GameController", &Add<GameController>, without(Service::Microphone), "puffkin::MicrophonePitchDetector"},
        {"GameController", &Add<GameController>, without(Service::Progress), "puffkin::SaveGame"},
        {"GameController", &Add<GameController>, without(Service::Piano), "puffkin::Piano"},
        {"Puffkin", &Add<Puffkin>, {}, "puffkin::GameController"},
        {"Obstacle", &Add<Obstacle>, {Service::Controller}, "puffkin::Puffkin"},
        {"ObstacleHalf", &Add<ObstacleHalf>, {}, "puffkin::GameController"},
        {"Bonus", &Add<Bonus>, {}, "puffkin::GameController"},
        {"SoundHint", &Add<SoundHint>, {}, "puffkin::GameController"},
        {"TextHint", &Add<TextHint>, {}, "puffkin::GameController"},
        {"PlaneMover", &Add<PlaneMover>, {}, "puffkin::GameController"},
        {"EnvironmentObject", &Add<EnvironmentObject>, {}, "puffkin::GameController"},
        {"PuffkinFin", &Add<PuffkinFin>, {}, "puffkin::GameController"},
        {"PuffkinEyePupil", &Add<PuffkinEyePupil>, {}, "puffkin::GameController"},
        {"RunRecorder", &Add<RunRecorder>, without(Service::Microphone), "puffkin::MicrophonePitchDetector"},
        {"RunRecorder", &Add<RunRecorder>, without(Service::Progress), "puffkin::SaveGame"},
        {"SaveGame", &Add<SaveGame>, {Service::Store}, nullptr},
        {"SaveGame", &Add<SaveGame>, {}, "puffkin::IPreferenceStore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + " missing " + (c.missing ? c.missing : "nothing"));
        // Everything is built anew for each row, so a service bound for one row cannot satisfy the
        // next.
        HeadlessBackend backend{640, 480};
        Engine engine{backend};
        MemoryPreferenceStore store;
        BindServices(engine, store, c.bound);
        // The item sits one level down so that the message has to give the whole path,
        // 'Gameplay/Item'.
        GameObject& object = engine.CreateObject("Gameplay").CreateChild("Item");
        c.add(object);
        if (!c.missing) {
            EXPECT_NO_THROW(engine.InjectAll());
            // Skips the part below, which demands a throw and builds its expected text from the
            // missing name, null here.
            continue;
        }
        try {
            engine.InjectAll();
            ADD_FAILURE() << "the wiring went on without " << c.missing;
        } catch (const WiringError& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test: the message must begin with, say, "Puffkin on 'Gameplay/Item' needs
            // puffkin::GameController", and more text may follow.
            EXPECT_EQ(what.rfind(std::string(c.component) + " on 'Gameplay/Item' needs " + c.missing, 0), 0u) << what;
        }
    }
}

using GameplayCopyTest = GameplayTest;

// The level runs first so that the originals hold real state. Most checks come in pairs: the
// original has the state, the copy does not. Without the first half, a copy could pass merely
// because there was nothing to take over.
TEST_F(GameplayCopyTest, ACopyOfAComponentInPlayTakesItsSettingsAndNoneOfItsState) {
    AddSong("song", MakeLevel("C4\n+C4\n--------\n"));
    tutorial = MakeLevel("C4\nC4\n");
    Build();
    ParkPuffkin();
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    Frames(240);
    // These stop the test before front() is called on an empty list further down.
    ASSERT_FALSE(gc->obstacles().empty());
    ASSERT_FALSE(gc->bonuses().empty());

    // The avatar, set up and having picked a bonus.
    puffkin->_moveSpeed = 7.5f;
    // Puts the original on lane 0, so the copy's level of -1 below cannot have come from it.
    puffkin->ChangeLevel(0, 1);
    GameObject& avatarCopy = engine.Instantiate(puffkin->gameObject());
    const Puffkin& avatar = *avatarCopy.GetComponent<Puffkin>();
    EXPECT_TRUE(puffkin->isSetUp());
    EXPECT_FALSE(avatar.isSetUp());
    EXPECT_EQ(avatar.level(), -1);
    EXPECT_FLOAT_EQ(avatar._moveSpeed, 7.5f);
    EXPECT_EQ(avatar._unscalableComponents.size(), puffkin->_unscalableComponents.size());
    // Stops here on null, since the next check dereferences the renderer.
    ASSERT_NE(avatar._spriteRenderer, nullptr);
    EXPECT_TRUE(IsUnder(avatar._spriteRenderer->gameObject(), avatarCopy)) << "references point into the copy";
    EXPECT_TRUE(puffkin->onCollided.HasListeners());
    EXPECT_FALSE(avatar.onCollided.HasListeners()) << "the controller listens to its own avatar only";

    // An obstacle on its way, and a bonus bobbing on its lane.
    Obstacle& obstacle = *gc->obstacles().front();
    const Obstacle& obstacleCopy = *engine.Instantiate(obstacle.gameObject()).GetComponent<Obstacle>();
    EXPECT_TRUE(obstacle.inited());
    EXPECT_FALSE(obstacleCopy.inited());
    EXPECT_TRUE(obstacle.onObstacleDestroyed.HasListeners());
    EXPECT_FALSE(obstacleCopy.onObstacleDestroyed.HasListeners());
    ASSERT_NE(obstacleCopy._upperObstacle, nullptr);
    EXPECT_TRUE(IsUnder(obstacleCopy._upperObstacle->gameObject(), obstacleCopy.gameObject()))
        << "the halves are the copy's own";
    // Spikes are state made by each half, so the copy starts with none; the templates they are
    // made from are settings and carry over.
    EXPECT_FALSE(obstacle._upperObstacle->spikes().empty());
    EXPECT_TRUE(obstacleCopy._upperObstacle->spikes().empty()) << "a copied half has made no spikes of its own";
    EXPECT_EQ(obstacleCopy._upperObstacle->_spikeTemplates, obstacle._upperObstacle->_spikeTemplates);

    Bonus& bonus = *gc->bonuses().front();
    bonus._relativeYMovement = 0.3f;
    // Picked before the copy is made; picking it afterwards would prove nothing about what the
    // copy takes over.
    bonus.Pick();
    const Bonus& bonusCopy = *engine.Instantiate(bonus.gameObject()).GetComponent<Bonus>();
    EXPECT_TRUE(bonus.isPicked());
    EXPECT_FALSE(bonusCopy.isPicked());
    EXPECT_FALSE(bonusCopy.inited());
    EXPECT_FLOAT_EQ(bonusCopy._relativeYMovement, 0.3f);
    EXPECT_EQ(bonusCopy._particles.size(), bonus._particles.size());

    // The controller mid-level.
    const GameController& controllerCopy = *engine.Instantiate(gc->gameObject()).GetComponent<GameController>();
    // The original must still be running after it was copied, while the copy starts idle with no
    // obstacles and its mark index at 0.
    EXPECT_TRUE(gc->isRunning());
    EXPECT_FALSE(controllerCopy.isRunning());
    EXPECT_TRUE(controllerCopy.obstacles().empty());
    EXPECT_EQ(controllerCopy.nextMarkIndex(), 0);
    // These two stay equal to the original's, unlike the avatar's renderer and the obstacle's
    // halves, which have to point into the copy.
    EXPECT_EQ(controllerCopy._obstacleTemplate, gc->_obstacleTemplate);
    EXPECT_EQ(controllerCopy._pack, gc->_pack);
}

}  // namespace
}  // namespace puffkin::test
