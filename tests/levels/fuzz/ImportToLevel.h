#pragma once
// The whole road of a dropped file: MIDI bytes -> reader -> importer -> song text -> loader ->
// checked level. A song the importer accepts must load, every level must be playable (no fault,
// an end within the longest level the loader takes) and its report must format. Shared by the
// import fuzz target and the test that keeps its seeds (whole worst-case files, too big for the
// fuzzer to mutate usefully) as regression cases.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "levels/SongImporter.h"

namespace puffkin::fuzz {

// "" when the bytes are refused with a message or make a song that loads and plays; else the fault.
inline std::string ImportToLevel(const std::uint8_t* data, std::size_t size) {
    ImportOptions options;
    options.fileName = "fuzz.mid";
    const LevelGeometry geometry;
    const ImportResult imported = ImportSongBytes(std::vector<std::uint8_t>(data, data + size), options, geometry);
    if (!imported.ok) return imported.error.empty() ? "refused without a message" : "";
    ContentLoader loader(false);
    auto song = loader.LoadSongText(imported.toml, imported.songId + ".toml");
    if (!song)
        return "the importer wrote a song the game refuses: " +
               (loader.errors().empty() ? std::string("no reason") : loader.errors().back());
    CheckRun run;
    for (int d = 0; d < 3; ++d) {
        const auto difficulty = LevelContainerSO::Difficulty(d);
        LevelSO* level = song->song->GetLevel(difficulty);
        if (!level) return "difficulty " + std::to_string(d) + " is missing";
        run.levels.push_back(CheckLevel(*level, song->sources[std::size_t(d)], geometry, difficulty));
        if (!level->Faults().empty()) return "difficulty " + std::to_string(d) + ": " + level->Faults().front().reason;
        const double seconds = PlayingTime(*level, geometry);
        if (!std::isfinite(seconds) || seconds > LevelSO::kLongestLevelSeconds + 600)
            return "difficulty " + std::to_string(d) + " plays " + std::to_string(seconds) + " s";
    }
    (void)FormatText(run);
    (void)FormatJson(run);
    return "";
}

}  // namespace puffkin::fuzz
