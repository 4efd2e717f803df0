#pragma once
// The songs on offer, in menu order; a song's position here is its song index everywhere.
#include <memory>
#include <vector>

#include "levels/LevelContainerSO.h"

namespace puffkin {

class PackSO {
public:
    std::vector<std::shared_ptr<LevelContainerSO>> _levels;

    const std::vector<std::shared_ptr<LevelContainerSO>>& levelContainers() const { return _levels; }
};

}  // namespace puffkin
