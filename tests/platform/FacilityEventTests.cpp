#include <gtest/gtest.h>

#include <vector>

#include "platform/Event.h"

namespace puffkin {
namespace {

TEST(Event, CallsListenersInOrderAndRemovesByHandle) {
    Event<int> e;
    std::vector<int> calls;  // listener a adds 10 + v, listener b 20 + v
    auto a = e.Add([&](int v) { calls.push_back(10 + v); });
    e.Add([&](int v) { calls.push_back(20 + v); });
    e(1);
    e.Remove(a);
    e.Remove(a);  // a second remove does nothing
    e(2);
    EXPECT_EQ(calls, (std::vector<int>{11, 21, 22}));
    EXPECT_EQ(e.ListenerCount(), 1u);
}

TEST(Event, ChangesDuringARaiseTakeEffectAsDocumented) {
    Event<> e;
    int first = 0, second = 0, added = 0;
    Event<>::Handle h1 = 0, h2 = 0;
    h1 = e.Add([&] {
        ++first;
        e.Remove(h2);              // removed during the raise: not called afterwards
        e.Add([&] { ++added; });   // added during the raise: first called next time
        e.Remove(h1);              // removing itself is safe
    });
    h2 = e.Add([&] { ++second; });
    e();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(added, 0);
    e();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 1);
}

TEST(Event, CopiesHaveIndependentListenerLists) {
    Event<int> original;
    int total = 0;
    auto h = original.Add([&](int v) { total += v; });
    Event<int> copy = original;
    copy.Remove(h);
    original(1);
    copy(10);
    EXPECT_EQ(total, 1);  // removing from the copy left the original alone
    copy.Add([&](int v) { total += 100 * v; });
    original(1);
    EXPECT_EQ(total, 2);
    EXPECT_FALSE(Event<int>{}.HasListeners());
}

}  // namespace
}  // namespace puffkin
