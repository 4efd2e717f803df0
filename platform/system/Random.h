#pragma once
// Seedable random numbers (xoshiro128**), the same sequence on every platform for a given seed.
#include <cstdint>

namespace puffkin {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5eed);
    void Seed(std::uint64_t seed);
    std::uint32_t NextUInt();
    // Uniform in [a, b], both ends included.
    float Range(float a, float b);
    // Uniform integer with a <= r < b; a when b <= a.
    int Range(int a, int b);
    float Value() { return Range(0.0f, 1.0f); }  // [0, 1]

private:
    std::uint32_t _s[4];
};

}  // namespace puffkin
