#pragma once
// A song: a stable identifier (the stem of its progress keys), a display name and one level per
// difficulty. The levels are shared references, not owned exclusively.
#include <cstdint>
#include <memory>
#include <string>

#include "levels/LevelSO.h"

namespace puffkin {

class LevelContainerSO {
public:
    enum class Difficulty : std::int32_t { Kids = 0, Normal = 1, Maestro = 2 };

    std::string _uniqueId;
    std::string _name;
    std::shared_ptr<LevelSO> _kidsLevel;
    std::shared_ptr<LevelSO> _normalLevel;
    std::shared_ptr<LevelSO> _maestroLevel;

    const std::string& levelName() const { return _name; }

    // Compiles the three levels: Kids, Normal, Maestro.
    void InitForGame();

    // Kids and Normal give their level; every other value gives the Maestro level.
    LevelSO* GetLevel(Difficulty difficulty) const;

    // The song's id followed directly by "Kids", "Normal" or "Maestro" (any other value).
    std::string GetUniqueId(Difficulty difficulty) const;

    // "Kids", "Normal" or "Maestro" (every other value).
    static const char* DifficultyName(Difficulty difficulty);
};

}  // namespace puffkin
