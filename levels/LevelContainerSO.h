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
    std::string _language;  // two-letter code of the song's origin ("de"); "" when unknown
    // Names the song is well known by in other languages, by two-letter code.
    std::map<std::string, std::string, std::less<>> _names;
    std::shared_ptr<LevelSO> _kidsLevel;
    std::shared_ptr<LevelSO> _normalLevel;
    std::shared_ptr<LevelSO> _maestroLevel;

    const std::string& levelName() const { return _name; }
    // The song's name for a player of `language` (a code such as "de", "de_DE.UTF-8" or
    // "pt-BR"): its well-known name there, else its own name.
    const std::string& DisplayName(std::string_view language) const;

    // The two-letter language of a code: "pt" for "pt_BR.UTF-8" and "pt-BR", "" for "C" or "".
    static std::string PrimaryLanguage(std::string_view code);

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
