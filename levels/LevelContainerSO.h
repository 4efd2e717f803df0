#pragma once
// A song: a stable identifier (the stem of its progress keys), a display name and one level per
// difficulty. The levels are shared references, not owned exclusively.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    // The song's name in other languages where it has a well-known one ("de" -> "Bruder Jakob"),
    // by language code; the id and the progress keys stay the same.
    std::map<std::string, std::string, std::less<>> _localizedNames;

    const std::string& levelName() const { return _name; }
    // The name a player of `language` reads in the song table: the localized one, else _name.
    const std::string& DisplayName(std::string_view language) const;

    // Compiles the three levels: Kids, Normal, Maestro.
    void InitForGame();

    // Kids and Normal give their level; every other value gives the Maestro level.
    LevelSO* GetLevel(Difficulty difficulty) const;

    // The song's id followed directly by "Kids", "Normal" or "Maestro" (any other value).
    std::string GetUniqueId(Difficulty difficulty) const;

    // "Kids", "Normal" or "Maestro" (every other value).
    static const char* DifficultyName(Difficulty difficulty);
    // The difficulty of a name DifficultyName gives; none for any other text.
    static std::optional<Difficulty> ParseDifficulty(std::string_view name);
    static constexpr std::array<Difficulty, 3> kDifficulties = {Difficulty::Kids, Difficulty::Normal,
                                                                Difficulty::Maestro};
};

}  // namespace puffkin
