#pragma once
// How long the texture caches (pictures and texts) keep what the frames stopped drawing: nothing is
// dropped while fewer than kCacheSoftLimit entries are held, and nothing drawn within the last
// kCacheKeepFrames frames is dropped at all.
#include <cstddef>
#include <cstdint>

namespace puffkin {

constexpr std::size_t kCacheSoftLimit = 256;
constexpr std::uint64_t kCacheKeepFrames = 120;

}  // namespace puffkin
