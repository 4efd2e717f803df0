#pragma once
// The songs on offer, in menu order; a song's position here is its song index everywhere.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "levels/LevelContainerSO.h"

namespace puffkin {

class PackSO {
public:
    std::vector<std::shared_ptr<LevelContainerSO>> _levels;

    const std::vector<std::shared_ptr<LevelContainerSO>>& levelContainers() const { return _levels; }

    // The song indices in the order a player of `language` (a code such as "fr" or "fr_FR.UTF-8")
    // sees them: the songs of that language first, then the rest, each group in pack order. The
    // indices stay the songs' positions in levelContainers().
    std::vector<std::size_t> OrderFor(std::string_view language) const;
};

}  // namespace puffkin
