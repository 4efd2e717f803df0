// Subscriptions end with their connection; raising allocates nothing and survives listeners that
// change the list, or destroy the event, while it runs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/system/Event.h"
#include "platform/system/Lifetime.h"
#include "tests/CountingAllocator.h"

namespace puffkin {
namespace {

TEST(Event, ConnectionsEndTheirSubscriptionWhenTheyGo) {
    Event<int> e;
    std::vector<int> calls;  // listener a adds 10 + v, listener b 20 + v
    std::optional<Connection> a = e.Subscribe([&](int v) { calls.push_back(10 + v); });
    Connection b = e.Subscribe([&](int v) { calls.push_back(20 + v); });
    e(1);
    a.reset();
    e(2);
    Connection moved = std::move(b);  // the subscription goes with the move
    EXPECT_FALSE(b.connected());
    e(3);
    moved.Disconnect();
    moved.Disconnect();  // a second disconnect does nothing
    e(4);
    EXPECT_EQ(calls, (std::vector<int>{11, 21, 22, 23}));
    EXPECT_EQ(e.ListenerCount(), 0u);

    Connection replaced = e.Subscribe([&](int v) { calls.push_back(30 + v); });
    replaced = e.Subscribe([&](int v) { calls.push_back(40 + v); });  // ends the first
    e(5);
    EXPECT_EQ(calls.back(), 45);
    EXPECT_EQ(e.ListenerCount(), 1u);
}

TEST(Event, ChangesDuringARaiseTakeEffectAsDocumented) {
    Event<> e;
    int first = 0, second = 0, added = 0, nested = 0;
    Connection self, other, late;
    self = e.Subscribe([&] {
        ++first;
        other.Disconnect();                    // removed during the raise: not called afterwards
        late = e.Subscribe([&] { ++added; });  // added during the raise: first called next time
        self.Disconnect();                     // removing itself is safe
    });
    other = e.Subscribe([&] { ++second; });
    Connection reentrant = e.Subscribe([&] {
        if (++nested == 1) e();  // a raise inside a raise
    });
    e();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(added, 1);  // called by the nested raise, which started after it was added
    EXPECT_EQ(nested, 2);
    e();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(e.ListenerCount(), 2u);
}

TEST(Event, ConnectionsAndRaisesOutliveTheEvent) {
    auto e = std::make_unique<Event<>>();
    int after = 0;
    Connection kills = e->Subscribe([&] { e.reset(); });  // the owner goes during the raise
    Connection runs = e->Subscribe([&] { ++after; });
    (*e)();
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(after, 1);  // the raise finished on the list it started with
    EXPECT_FALSE(runs.connected());
    runs.Disconnect();  // nothing left to leave
}

TEST(Event, ClearingDuringARaiseStopsTheRest) {
    Event<> e;
    int calls = 0;
    e += [&] {
        ++calls;
        e.Clear();
    };
    e += [&] { ++calls; };
    Connection c = e.Subscribe([&] { ++calls; });
    e();
    e();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.ListenerCount(), 0u);
    EXPECT_FALSE(c.connected());
    c.Disconnect();  // already gone: nothing to leave
}

TEST(Event, RaisingAllocatesNothing) {
    Event<const std::vector<float>&, int> e;
    std::vector<float> pitches(64, 440.0f);
    float sum = 0;
    std::vector<Connection> listeners;
    for (int i = 0; i < 8; ++i)
        listeners.push_back(e.Subscribe([&](const std::vector<float>& p, int n) { sum += p[0] * n; }));
    Connection once;
    once = e.Subscribe([&](const std::vector<float>&, int) { once.Disconnect(); });
    g_allocs = 0;
    g_countAllocs = true;
    for (int i = 0; i < 100; ++i) e(pitches, i);
    listeners[3].Disconnect();
    e(pitches, 1);
    g_countAllocs = false;
    EXPECT_EQ(g_allocs, 0);
    EXPECT_GT(sum, 0);
}

TEST(Event, CopiesHaveIndependentListenerLists) {
    Event<int> original;
    int total = 0;
    Connection c = original.Subscribe([&](int v) { total += v; });
    Event<int> copy = original;  // keeps the handler; the connection ends only the original's
    c.Disconnect();
    original(1);
    copy(10);
    EXPECT_EQ(total, 10);
    copy += [&](int v) { total += 1000 * v; };
    copy.Clear();  // every listener, not every other one
    EXPECT_FALSE(copy.HasListeners());
    Connection again = original.Subscribe([&](int v) { total += 100 * v; });
    original(1);
    copy(1);
    EXPECT_EQ(total, 110);
    EXPECT_FALSE(Event<int>{}.HasListeners());
}

TEST(Lifetime, GuardedCallbacksStopWithTheirOwner) {
    int calls = 0;
    auto owner = std::make_unique<Lifetime>();
    auto f = owner->Guard([&](int n) { calls += n; });
    Lifetime clone = *owner;  // a clone's callbacks do not depend on the original
    auto g = clone.Guard([&](int n) { calls += 10 * n; });
    f(1);
    owner.reset();
    f(1);
    g(1);
    clone.End();
    g(1);
    EXPECT_EQ(calls, 11);
}

}  // namespace
}  // namespace puffkin
