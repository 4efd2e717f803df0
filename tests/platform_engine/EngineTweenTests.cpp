/*
 * Checks tweens, sequences and delayed calls by stepping whole frames and comparing positions,
 * callback counts and times. At 60 frames a second a duration turns into an exact frame count, so
 * 0.5 s is 30 frames, and a test can look just before and exactly at the end. Tweens are followed
 * by their id, which stops counting as active once the tween completes or is cancelled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"

using namespace puffkin;
using namespace puffkin::test;

TEST(Ease, StandardCurves) {
    struct Case {
        Ease e;
        float t, v;
    };
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 1 - std::cos(kPi / 4)},
        {Ease::OutSine, 0.5f, std::sin(kPi / 4)},
        {Ease::InOutSine, 0.25f, -(std::cos(kPi * 0.25f) - 1) / 2},
        {Ease::InOutSine, 0.5f, 0.5f},
    };
    for (auto& c : cases) EXPECT_NEAR(Evaluate(c.e, c.t), c.v, 1e-6);
    // Whatever the shape of the curve, it has to begin at 0 and end at 1, or a tween would jump at
    // its start or miss its target.
    for (Ease e : {Ease::Linear, Ease::InSine, Ease::OutSine, Ease::InOutSine}) {
        EXPECT_NEAR(Evaluate(e, 0), 0, 1e-7);
        EXPECT_NEAR(Evaluate(e, 1), 1, 1e-7);
    }
}

TEST_F(EngineTest, MoveTweenFollowsItsCurveAndEndsExactlyOnTime) {
    auto& o = engine.CreateObject("o");
    o.transform().SetLocalPosition(Vec3{1, 0, 0});
    int starts = 0, completes = 0, updates = 0;
    TweenId id = engine.Tweens()
                     .MoveX(o, 3, 0.5)
                     .SetEase(Ease::InSine)
                     .OnStart([&] { ++starts; })
                     .OnUpdate([&](float) { ++updates; })
                     .OnComplete([&] { ++completes; })
                     .id();
    EXPECT_TRUE(engine.Tweens().IsTweening(id));
    Frames(15);  // a quarter of a second
    // Half the time has passed, but InSine gives 1 - cos(45°) = 0.293 there, so x is about 1.586
    // and not the midpoint 2.
    EXPECT_NEAR(o.transform().position().x, 1 + 2 * Evaluate(Ease::InSine, 0.5f), 1e-5);
    Frames(14);
    EXPECT_EQ(completes, 0);
    Frames(1);  // 30 frames = 0.5 s
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(starts, 1);
    // One update per frame, the finishing frame included.
    EXPECT_EQ(updates, 30);
    EXPECT_FLOAT_EQ(o.transform().position().x, 3);
    EXPECT_FALSE(engine.Tweens().IsTweening(id));
    Frames(5);
    EXPECT_EQ(completes, 1);
}

TEST_F(EngineTest, DelayedTweenTakesItsStartValueWhenTheDelayEnds) {
    auto& o = engine.CreateObject("o");
    engine.Tweens().Move(o, {4, 4}, 0.25).SetDelay(1.0);
    Frames(30);
    o.transform().SetLocalPosition(Vec3{2, 0, 0});  // moved by something else while waiting
    Frames(30);
    // The delay of 60 frames is just over and x is still 2. A start value taken at creation would
    // have pulled the object back towards 0.
    EXPECT_FLOAT_EQ(o.transform().position().x, 2);
    Frames(15);  // 1.25 s
    EXPECT_FLOAT_EQ(o.transform().position().x, 4);
    EXPECT_FLOAT_EQ(o.transform().position().y, 4);
}

TEST_F(EngineTest, SequenceRunsStepsBackToBackCarryingLeftoverTime) {
    // Overshoot at 0.5 s, callback there, rest at 0.6 s.
    auto& piece = engine.CreateObject("piece");
    std::vector<double> at;
    auto seq = engine.Tweens().CreateSequence(&piece);
    // Both moves drive the same x, so the second must wait for the first. The callback between
    // them takes no time of its own.
    seq.Append(engine.Tweens().MoveX(piece, 1, 0.5).SetEase(Ease::InSine))
        .AppendCallback([&] { at.push_back(engine.Time()); })
        .Append(engine.Tweens().MoveX(piece, 0, 0.1).SetEase(Ease::OutSine))
        .OnComplete([&] { at.push_back(engine.Time()); });
    Frames(30);
    // One entry means the callback has run and OnComplete has not. The assertion also guards the
    // index below.
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(at[0], 0.5, 1e-9);
    EXPECT_FLOAT_EQ(piece.transform().position().x, 1);
    Frames(6);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[1], 0.6, 1e-9);
    EXPECT_FLOAT_EQ(piece.transform().position().x, 0);
    EXPECT_FALSE(engine.Tweens().IsTweening(seq.id()));

    // An interval first: wait 0.4 s, then move.
    auto& other = engine.CreateObject("other");
    engine.Tweens().CreateSequence(&other).AppendInterval(0.4).Append(engine.Tweens().MoveY(other, 2, 0.2));
    // 0.4 s is 24 frames, so the interval ends here with nothing left over for the move, which
    // needs the next 12 frames.
    Frames(24);
    EXPECT_FLOAT_EQ(other.transform().position().y, 0);
    Frames(12);
    EXPECT_FLOAT_EQ(other.transform().position().y, 2);
}

TEST_F(EngineTest, PingPongLoopsForeverAndCancelAllStopsEveryTweenOfAnObject) {
    auto& o = engine.CreateObject("o");
    float value = 0;
    // One leg takes 30 frames, so a full trip up and down takes 60. The checks below look at frame
    // 30 (top), 45 (halfway back) and 60 (bottom).
    TweenId bob = engine.Tweens().MoveLocalY(o, 1, 0.5).SetPingPong().id();
    TweenId val = engine.Tweens().Value(&o, 0, 10, 1, [&](float v) { value = v; }).id();
    engine.Tweens().Opacity(o, 0, 2);
    auto& keep = engine.CreateObject("keep");
    // Belongs to another object, so CancelAll(o) has no part in ending it; its one second has long
    // run out by then.
    TweenId other = engine.Tweens().Scale(keep, {2, 2, 1}, 1).id();
    Frames(30);
    EXPECT_NEAR(o.transform().localPosition().y, 1, 1e-5);
    Frames(15);
    EXPECT_NEAR(o.transform().localPosition().y, 0.5f, 1e-5);  // on the way back
    Frames(15);
    EXPECT_NEAR(o.transform().localPosition().y, 0, 1e-5);
    Frames(60 * 10);
    EXPECT_TRUE(engine.Tweens().IsTweening(bob));
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_FALSE(engine.Tweens().IsTweening(val));
    // A running tween that would keep writing to value, so that the unchanged value after
    // CancelAll shows its updates have really stopped.
    engine.Tweens().Value(&o, 0, 1, 5, [&](float v) { value = v; });
    engine.Tweens().CancelAll(o);
    EXPECT_FALSE(engine.Tweens().IsTweening(bob));
    EXPECT_FALSE(engine.Tweens().IsTweening(o));
    EXPECT_FALSE(engine.Tweens().IsTweening(other)) << "finished on its own";
    float before = value;
    Frames(10);
    EXPECT_EQ(value, before);
}

TEST_F(EngineTest, DelayedCallsAndCancellingFromInsideCallbacks) {
    std::vector<int> order;
    engine.DelayedCall(0.5, [&] { order.push_back(2); });
    engine.DelayedCall(0.1, [&] { order.push_back(1); });
    TweenId doomed = engine.DelayedCall(0.3, [&] { order.push_back(99); });
    engine.DelayedCall(0.2, [&] {
        // A delayed call is a tween with an id and can be cancelled like one. This runs at 0.2 s,
        // before the doomed call is due at 0.3 s.
        engine.Tweens().Cancel(doomed);
        // Created inside a callback: runs on its own clock from now.
        engine.DelayedCall(0.1, [&] { order.push_back(3); });
    });
    // Declared before the tween because the lambda captures it by reference; by the time a frame
    // calls the lambda, the id has been stored.
    TweenId self = 0;
    self = engine.Tweens()
               .Value(nullptr, 0, 1, 1,
                      [&](float v) {
                          if (v > 0.5f) engine.Tweens().Cancel(self);
                      })
               .id();
    Frames(60);
    // Call 3 is made at 0.2 s and waits 0.1 s, so it runs at 0.3 s, between call 1 at 0.1 s and
    // call 2 at 0.5 s.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    EXPECT_FALSE(engine.Tweens().IsTweening(self));
    EXPECT_EQ(engine.Tweens().ActiveCount(), 0u);
}
