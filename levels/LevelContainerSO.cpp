/*
 * Holds the lookups for a song: its name in a player's language, and its level, label and progress
 * key for a difficulty. A language code is first cut to its primary part, which then selects a
 * translated name or falls back to the song's own.
 */
#include "levels/LevelContainerSO.h"

namespace puffkin {

std::string LevelContainerSO::PrimaryLanguage(std::string_view code) {
    std::string out;
    for (char c : code) {
        // Plain ASCII ranges keep the result independent of the locale. "pt-BR" stops at the
        // hyphen as "pt"; "POSIX" yields five letters and is rejected below.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c < 'a' || c > 'z') break;
        out.push_back(c);
    }
    // "C" and "POSIX" name no language; codes are two letters (three for a few, e.g. "ast").
    if (out.size() < 2 || out.size() > 3) return {};
    return out;
}

const std::string& LevelContainerSO::DisplayName(std::string_view language) const {
    const std::string code = PrimaryLanguage(language);
    if (code.empty() || code == _language) return _name;
    const auto it = _names.find(code);
    return it == _names.end() ? _name : it->second;
}

void LevelContainerSO::InitForGame() {
    if (_kidsLevel) _kidsLevel->InitForGame();
    if (_normalLevel) _normalLevel->InitForGame();
    if (_maestroLevel) _maestroLevel->InitForGame();
}

// The pointer is borrowed from the container and is null if that level is not set.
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
