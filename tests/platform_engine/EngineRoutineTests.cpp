/*
 * Tests coroutine routines driven by the engine's frame loop. A routine runs at once up to its
 * first suspension, then continues when a later frame finds its wait over. The tests count steps
 * per frame and check how routines end: by finishing, by being stopped, with their object, or
 * through an exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"

using namespace puffkin;
using namespace puffkin::test;

namespace {
// The parameters are pointers copied into the coroutine frame, so what they point to must outlive
// the routine.
Routine WaitThenMark(int* flag, int* counter, int threshold, std::vector<std::int64_t>* frames, Engine* e) {
    *flag = 1;  // runs synchronously up to the first suspension
    co_await WaitUntil([=] { return *counter >= threshold; });
    frames->push_back(e->FrameCount());
    *flag = 2;
    co_await NextFrame();
    frames->push_back(e->FrameCount());
    *flag = 3;
}

struct Counter : ComponentOf<Counter> {
    int* counter = nullptr;
    void Update() override { ++*counter; }
};
}  // namespace

TEST_F(EngineTest, WaitUntilResumesOnTheFirstFrameThePredicateHolds) {
    int counter = 0, flag = 0;
    std::vector<std::int64_t> frames;
    engine.CreateObject("c").AddComponent<Counter>().counter = &counter;
    RoutineId id = engine.StartRoutine(WaitThenMark(&flag, &counter, 3, &frames, &engine));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(engine.Routines().IsRunning(id));
    Frames(2);
    EXPECT_EQ(flag, 1);
    Frames(1);  // counter reaches 3 in this frame's update, the routine step sees it
    EXPECT_EQ(flag, 2);
    Frames(1);
    EXPECT_EQ(flag, 3);
    // The predicate holds in frame 3, and NextFrame resumes in frame 4, not later in the same
    // frame.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{3, 4}));
    EXPECT_FALSE(engine.Routines().IsRunning(id));
}

TEST_F(EngineTest, PredicateIsTestedOncePerFrameAndAnAlwaysTrueLoopTakesOneStepPerFrame) {
    int tests = 0, loops = 0;
    // A coroutine lambda keeps no copy of its captures. The closure must stay alive while the
    // routine is stepped, so it is a named local and not a temporary.
    auto loop = [&]() -> Routine {
        for (;;) {
            co_await WaitUntil([&] {
                ++tests;
                return true;
            });
            ++loops;
        }
    };
    engine.StartRoutine(loop());
    Frames(5);
    EXPECT_EQ(loops, 5);
    EXPECT_EQ(tests, 5);
}

TEST_F(EngineTest, ObjectRoutinesStopWithTheObjectAndRoutinesStartRoutines) {
    struct Owner : ComponentOf<Owner> {
        int ticks = 0, inner = 0;
        Routine Tick() {
            for (;;) {
                ++ticks;
                co_await NextFrame();
            }
        }
        Routine Spawner() {
            co_await NextFrame();
            StartRoutine(Inner());
        }
        Routine Inner() {
            ++inner;
            co_return;
        }
        void Start() override {
            StartRoutine(Tick());
            StartRoutine(Spawner());
        }
    };
    auto& obj = engine.CreateObject("o");
    auto& o = obj.AddComponent<Owner>();
    Frames(3);
    // The first tick happens inside Start during frame 1, the others in frames 2 and 3.
    EXPECT_EQ(o.ticks, 3);
    EXPECT_EQ(o.inner, 1);
    // Only Tick is left; Spawner and Inner have run to their end.
    EXPECT_EQ(engine.Routines().Count(), 1u);
    engine.Destroy(obj);
    Frames(1);
    EXPECT_EQ(engine.Routines().Count(), 0u);
    Frames(2);  // nothing resumes a destroyed component
}

TEST_F(EngineTest, WaitForSecondsAndStoppingFromInside) {
    std::vector<double> times;
    // Captured by reference and filled in after StartRoutine returns. That is early enough,
    // because the routine first reads it after its wait.
    RoutineId self = 0;
    auto r = [&]() -> Routine {
        co_await WaitForSeconds(0.5);
        times.push_back(engine.Time());
        engine.StopRoutine(self);  // stops itself: destroyed when it suspends
        co_await NextFrame();
        // Must not be reached: a second entry in times would show that the stopped routine was
        // resumed.
        times.push_back(-1);
    };
    self = engine.StartRoutine(r());
    Frames(40);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 30 * kDt, 1e-9);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(EngineTest, AnExceptionInARoutineReachesTheFrameLoop) {
    auto r = []() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("boom");
    };
    engine.StartRoutine(r());
    EXPECT_THROW(Frames(1), std::runtime_error);
    // The routine that threw is removed, so it can't be resumed in a later frame.
    EXPECT_EQ(engine.Routines().Count(), 0u);
}
