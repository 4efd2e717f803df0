#include "levels/LevelContainerSO.h"

namespace puffkin {

const std::string& LevelContainerSO::DisplayName(std::string_view language) const {
    auto it = _localizedNames.find(language);
    return it != _localizedNames.end() && !it->second.empty() ? it->second : _name;
}

void LevelContainerSO::InitForGame() {
    if (_kidsLevel) _kidsLevel->InitForGame();
    if (_normalLevel) _normalLevel->InitForGame();
    if (_maestroLevel) _maestroLevel->InitForGame();
}

LevelSO* LevelContainerSO::GetLevel(Difficulty difficulty) const {
    switch (difficulty) {
    case Difficulty::Normal: return _normalLevel.get();
    case Difficulty::Kids: return _kidsLevel.get();
    default: return _maestroLevel.get();
    }
}

const char* LevelContainerSO::DifficultyName(Difficulty difficulty) {
    switch (difficulty) {
    case Difficulty::Kids: return "Kids";
    case Difficulty::Normal: return "Normal";
    default: return "Maestro";
    }
}

std::optional<LevelContainerSO::Difficulty> LevelContainerSO::ParseDifficulty(std::string_view name) {
    for (Difficulty d : kDifficulties)
        if (name == DifficultyName(d)) return d;
    return std::nullopt;
}

std::string LevelContainerSO::GetUniqueId(Difficulty difficulty) const {
    return _uniqueId + DifficultyName(difficulty);
}

}  // namespace puffkin
