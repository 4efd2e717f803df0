/*
 * Stateless helpers over arrays: sums, minima, reversal, peak tests, sorting and text output. The
 * vector versions check against the vector's size, and each has its own answer for a range that
 * does not fit. The two sorts take raw pointers, so the caller must pass a count that fits the
 * arrays.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "pitch/RAPTPitchDetectorExtensions.h"

namespace puffkin {

using Ext = RAPTPitchDetectorExtensions;

float Ext::SumOfSquared(const std::vector<float>& data, int length, int offset) {
    // The sum is taken in long long because offset + length could overflow an int.
    if (offset < 0 || length < 0 || static_cast<long long>(offset) + length > static_cast<long long>(data.size()))
        return 0.0f;
    const float* d = data.data() + offset;
    float sum = 0.0f;
    // Adds from the last element to the first; float rounding depends on the order, so reversing
    // it can change the low bits.
    for (int i = length - 1; i >= 0; --i) sum += d[i] * d[i];
    return sum;
}

// Positions outside the data count as zeros, since the divisor stays length: {2, 4} with offset 1
// and length 2 gives 4 / 2 = 2. A length of 0 gives NaN.
float Ext::Mean(const std::vector<float>& data, int length, int offset) {
    float sum = 0.0f;
    const long long n = static_cast<long long>(data.size());
    for (int i = 0; i < length; ++i) {
        const long long k = static_cast<long long>(offset) + i;
        if (k >= n) break;
        if (k >= 0) sum += data[static_cast<std::size_t>(k)];
    }
    return sum / static_cast<float>(length);
}

// The strict comparison keeps the first of equal minima and passes over NaN. With nothing to pick
// the result is 0, so it cannot be told from a minimum at index 0.
int Ext::MinIndex(const std::vector<float>& data, int length) {
    const int n = std::min(length, static_cast<int>(data.size()));
    int idx = 0;
    float minVal = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i) {
        if (data[static_cast<std::size_t>(i)] < minVal) {
            minVal = data[static_cast<std::size_t>(i)];
            idx = i;
        }
    }
    return idx;
}

// Same search as MinIndex, but idx is -1 and minVal the largest float when nothing was picked.
void Ext::MinAndIndex(const std::vector<float>& data, int& idx, float& minVal, int length) {
    const int n = std::min(length, static_cast<int>(data.size()));
    idx = -1;
    minVal = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i) {
        if (data[static_cast<std::size_t>(i)] < minVal) {
            minVal = data[static_cast<std::size_t>(i)];
            idx = i;
        }
    }
}

namespace {
template <typename T> bool AllSameImpl(const std::vector<T>& data, int length) {
    const int n = std::min(length, static_cast<int>(data.size()));
    // Empty and one-element ranges count as all the same.
    if (n < 2) return true;
    const T first = data[0];
    for (int i = 1; i < n; ++i)
        if (!(data[static_cast<std::size_t>(i)] == first)) return false;
    return true;
}
}  // namespace

bool Ext::AllSame(const std::vector<int>& data, int length) { return AllSameImpl(data, length); }
bool Ext::AllSame(const std::vector<float>& data, int length) { return AllSameImpl(data, length); }

// {1, 2, 3, 4, 5} with start 1 and length 3 becomes {1, 4, 3, 2, 5}. A range that does not fit
// leaves the data unchanged.
void Ext::PartialReverse(std::vector<float>& data, int start, int length) {
    if (start < 0 || length < 2 || static_cast<long long>(start) + length > static_cast<long long>(data.size())) return;
    std::reverse(data.begin() + start, data.begin() + start + length);
}

// Insertion sort, largest value first; the strict comparison keeps equal values in their original
// order.
void Ext::SortByVal(PeakData* peaks, int count) {
    for (int i = 1; i < count; ++i) {
        const PeakData p = peaks[i];
        int j = i - 1;
        while (j >= 0 && peaks[j].value < p.value) {
            peaks[j + 1] = peaks[j];
            --j;
        }
        peaks[j + 1] = p;
    }
}

// As SortByVal, but each move is made in both arrays so a location stays with its peak: {0.2, 0.9}
// with {40, 80} becomes {0.9, 0.2} with {80, 40}.
void Ext::SortBoth(float* peaks, int* locations, int count) {
    for (int i = 1; i < count; ++i) {
        const float v = peaks[i];
        const int l = locations[i];
        int j = i - 1;
        while (j >= 0 && peaks[j] < v) {
            peaks[j + 1] = peaks[j];
            locations[j + 1] = locations[j];
            --j;
        }
        peaks[j + 1] = v;
        locations[j + 1] = l;
    }
}

bool Ext::IsPeak(const std::vector<float>& data, int idx, float threshold) {
    // The first and last elements lack a neighbour and are never peaks.
    if (idx < 1 || idx + 1 >= static_cast<int>(data.size())) return false;
    const float v = data[static_cast<std::size_t>(idx)];
    // Ties with a neighbour are accepted, so in {1, 3, 3, 1} with threshold 2 both 3s are peaks.
    return v > threshold && v >= data[static_cast<std::size_t>(idx - 1)] &&
           v >= data[static_cast<std::size_t>(idx + 1)];
}

std::string Ext::FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same float,
    // whatever the locale. It adds no terminating zero, hence the end taken from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string Ext::PrintArray(const std::vector<float>& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) out += ',';
        out += FormatFloat(data[i]);
    }
    return out;
}

}  // namespace puffkin
