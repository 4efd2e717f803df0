#pragma once
// The data of one row of the level table: a song, its place in the pack and whether its row is
// shown expanded. Built once when the table first starts and kept for the table's life.
#include <memory>

#include "levels/LevelContainerSO.h"

namespace puffkin {

class UILevelCellData {
public:
    UILevelCellData() = default;
    UILevelCellData(std::shared_ptr<LevelContainerSO> song, int index) : level(std::move(song)), levelIdx(index) {}

    std::shared_ptr<LevelContainerSO> level;
    int levelIdx = 0;  // the song's place in the pack, which the level is started by
    int rowIdx = 0;    // the row it stands on (the player's language's songs come first)
    bool isExpanded = false;
};

}  // namespace puffkin
