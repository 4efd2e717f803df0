/*
 * Produces repeatable numbers: SplitMix stretches the seed into four state words, NextUInt steps
 * them, and both Range overloads draw from it. Each draw changes the state, so an added or dropped
 * call shifts all results after it.
 */
#include "platform/system/Random.h"

namespace puffkin {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

Random::Random(std::uint64_t seed) { Seed(seed); }

void Random::Seed(std::uint64_t seed) {
    std::uint64_t x = seed;
    std::uint64_t a = SplitMix(x), b = SplitMix(x);
    _s[0] = std::uint32_t(a);
    _s[1] = std::uint32_t(a >> 32);
    _s[2] = std::uint32_t(b);
    _s[3] = std::uint32_t(b >> 32);
    // An all-zero state would stay zero for good, as the step only shifts, rotates and xors.
    if ((_s[0] | _s[1] | _s[2] | _s[3]) == 0) _s[0] = 1;
}

std::uint32_t Random::NextUInt() {
    const std::uint32_t result = Rotl(_s[1] * 5, 7) * 9;
    const std::uint32_t t = _s[1] << 9;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = Rotl(_s[3], 11);
    return result;
}

float Random::Range(float a, float b) {
    // 2^24 + 1 evenly spaced steps from 0 to 1, both ends reachable.
    const std::uint32_t k = NextUInt() % 16777217u;
    const float u = float(double(k) / 16777216.0);
    float r = a + (b - a) * u;
    // Rounding in the sum above could miss b slightly, so the upper end is returned exactly.
    if (u >= 1.0f) r = b;
    return r;
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const std::uint64_t span = std::uint64_t(std::int64_t(b) - std::int64_t(a));
    // Rejection sampling keeps every value equally likely.
    const std::uint64_t limit = (std::uint64_t(1) << 32) - ((std::uint64_t(1) << 32) % span);
    // For a = 1 and b = 7, span is 6 and limit 4294967292, so the top four draws are redrawn.
    std::uint64_t v;
    do v = NextUInt();
    while (v >= limit);
    return int(std::int64_t(a) + std::int64_t(v % span));
}

}  // namespace puffkin
