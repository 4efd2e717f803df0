/*
 * Pins down the helpers under the pitch detector: window tables, a pool of reusable float arrays,
 * and small array routines for sums, minima, sorting and peaks. The window cache and the pool are
 * shared through static calls, so one test drives both from three threads. The array routines are
 * checked mostly at their edges, such as empty input, ties and counts that run past the end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/SignalUtils.h"

using namespace puffkin;
using Ext = RAPTPitchDetectorExtensions;

TEST(Window, HannHasHalfSamplePointsAndIsCached) {
    const std::vector<float>& w = Window::Hanning(4);
    ASSERT_EQ(w.size(), 4u);
    // Points sit at i + 0.5, so w[0] = 0.5 * (1 - cos(2 * pi * 0.5 / 4)) = 0.1464. Points at whole
    // i would make the first weight zero.
    EXPECT_NEAR(w[0], 0.1464f, 1e-4);
    EXPECT_NEAR(w[1], 0.8536f, 1e-4);
    EXPECT_NEAR(w[2], 0.8536f, 1e-4);
    EXPECT_NEAR(w[3], 0.1464f, 1e-4);
    EXPECT_EQ(&Window::Hanning(4), &w);  // the same array, not a new one
    const std::vector<float> odd = Window::CreateHanning(479);
    for (int i = 0; i < 479; ++i) EXPECT_NEAR(odd[i], odd[478 - i], 1e-6);
    EXPECT_GT(odd[0], 0.0f);
}

TEST(Window, PreEmphasisReadsOneSampleAhead) {
    const int n = 16;
    // The input is one longer than the window because the last output also needs the sample after
    // it. With a constant 2 and factor 0.4, each output is its weight times 1.2.
    std::vector<float> c(n + 1, 2.0f), out(n);
    Window::ApplyHanning(c, 0, out, n, 0.4f);
    const std::vector<float>& w = Window::Hanning(n);
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i], w[i] * (2.0f - 0.4f * 2.0f));
    std::vector<float> ramp(n + 3);
    for (int i = 0; i < n + 3; ++i) ramp[i] = static_cast<float>(i);
    Window::ApplyHanning(ramp, 2, out, n, 0.0f);
    // With a factor of 0 the result comes from sample start + i itself, so out[0] is w[0] * 2 and
    // not w[0] * 3.
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i], w[i] * ramp[i + 2]);
}

TEST(ArrayPool, ReusesArraysOfExactLengthZeroed) {
    std::vector<float> a = ArrayPool::Take(10);
    const float* buffer = a.data();
    for (auto& x : a) x = 3.0f;
    // Moving a vector hands over its heap buffer, which lets the saved address show that the next
    // Take of length 10 reuses it.
    ArrayPool::PutBack(std::move(a));
    std::vector<float> again = ArrayPool::Take(10);
    EXPECT_EQ(again.data(), buffer);
    for (float x : again) EXPECT_EQ(x, 0.0f);
    std::vector<float> other = ArrayPool::Take(11);
    EXPECT_NE(other.data(), buffer);
    EXPECT_EQ(other.size(), 11u);
    ArrayPool::PutBack(std::move(again));
    ArrayPool::PutBack(std::move(other));
    ArrayPool::PutBack(std::vector<float>());  // "null" is ignored
}

TEST(ArrayPool, SafeFromSeveralThreads) {
    auto work = [] {
        for (int i = 0; i < 2000; ++i) {
            // Lengths 64 to 70 and windows 100 to 104 repeat in every thread, so the threads
            // compete for the same pool and cache entries.
            std::vector<float> a = ArrayPool::Take(64 + i % 7);
            a[0] = 1.0f;
            ArrayPool::PutBack(std::move(a));
            (void)Window::Hanning(100 + i % 5);
        }
    };
    std::thread t1(work), t2(work), t3(work);
    t1.join();
    t2.join();
    t3.join();
    std::vector<float> a = ArrayPool::Take(64);
    // The workers wrote 1 into the arrays they returned, so a zero here means a reused array was
    // cleared.
    EXPECT_EQ(a[0], 0.0f);
    ArrayPool::PutBack(std::move(a));
}

TEST(ArrayRoutines, SumsMeansAndMinima) {
    std::vector<float> ten(10);
    for (int i = 0; i < 10; ++i) ten[i] = static_cast<float>(i + 1);
    // Arguments are count, then start. A stretch that does not fit gives 0 instead of a partial
    // sum, unlike Mean, which adds what is there: 19 / 4 = 4.75.
    EXPECT_EQ(Ext::SumOfSquared(ten, 4, 7), 0.0f);  // 7 + 4 > 10
    EXPECT_EQ(Ext::SumOfSquared(ten, 4, 6), 49.0f + 64.0f + 81.0f + 100.0f);
    EXPECT_FLOAT_EQ(Ext::Mean(ten, 4, 8), (9.0f + 10.0f) / 4.0f);  // stops at the end, divides by 4

    EXPECT_EQ(Ext::MinIndex({3, 1, 1, 2}, 4), 1);
    // Empty input yields 0, the same answer as a minimum at the front, whereas MinAndIndex reports
    // -1. In a tie both return the first position.
    EXPECT_EQ(Ext::MinIndex({}, 4), 0);
    EXPECT_EQ(Ext::MinIndex({3, 1}, 0), 0);
    int idx = 99;
    float v = 0;
    Ext::MinAndIndex({}, idx, v, 3);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(v, std::numeric_limits<float>::max());
    Ext::MinAndIndex({4, 2, 2}, idx, v, 3);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(v, 2.0f);
}

TEST(ArrayRoutines, EqualitySortingAndReversal) {
    EXPECT_TRUE(Ext::AllSame(std::vector<int>{5, 5, 7}, 2));
    EXPECT_FALSE(Ext::AllSame(std::vector<int>{5, 5, 7}, 3));
    // A count beyond the array is cut to its length, so a single element counts as all the same.
    EXPECT_TRUE(Ext::AllSame(std::vector<int>{5}, 3));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal even to itself.
    EXPECT_FALSE(Ext::AllSame(std::vector<float>{nan, nan}, 2));

    Ext::PeakData p[4];
    const float vals[4] = {0.2f, 0.9f, 0.2f, 0.5f};
    for (int i = 0; i < 4; ++i) p[i].Set(vals[i], 100 + i);
    // Sorting is by descending value and must be stable, since the two 0.2 entries are told apart
    // by location alone.
    Ext::SortByVal(p, 4);
    EXPECT_EQ(p[0].value, 0.9f);
    EXPECT_EQ(p[1].value, 0.5f);
    EXPECT_EQ(p[2].location, 100);  // equal values keep their order
    EXPECT_EQ(p[3].location, 102);

    float pk[4] = {0.2f, 0.9f, 0.2f, 0.5f};
    int loc[4] = {0, 1, 2, 3};
    // The locations move with their values, and the tied entries 0 and 2 stay in that order.
    Ext::SortBoth(pk, loc, 4);
    EXPECT_EQ(loc[0], 1);
    EXPECT_EQ(loc[1], 3);
    EXPECT_EQ(loc[2], 0);
    EXPECT_EQ(loc[3], 2);

    std::vector<float> r = {1, 2, 3, 4, 5};
    Ext::PartialReverse(r, 1, 3);
    EXPECT_EQ(r, (std::vector<float>{1, 4, 3, 2, 5}));

    // A right neighbour of equal height still allows a peak, but the value must be strictly above
    // the threshold.
    EXPECT_TRUE(Ext::IsPeak({1, 3, 3}, 1, 2.0f));
    EXPECT_FALSE(Ext::IsPeak({1, 3, 3}, 1, 3.0f));
    EXPECT_FALSE(Ext::IsPeak({1, 3}, 1, 0.0f));  // no right neighbour
    EXPECT_EQ(Ext::PrintArray({1.5f, 0.1f, -2.0f}), "1.5,0.1,-2");
}
