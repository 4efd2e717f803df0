// The whole road of a dropped file: MIDI bytes -> reader -> importer -> song text -> loader ->
// checked level. A song the importer accepts must load, every level must be playable (no fault,
// an end within the longest level the loader takes) and its report must format. A crash,
// sanitizer report, refusal without a message or accepted song that does not load is a finding.
// Seeds: tests/fuzz/corpus/import (the worst kinds of file: tempo maps of 100,000 changes, rests
// of years, deep RIFF nesting) and the tunes of tests/fuzz/corpus/midi.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "levels/SongImporter.h"
#include "platform/system/Log.h"

using namespace puffkin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (Debug::SetSilent(true), true);
    (void)quiet;
    ImportOptions options;
    options.fileName = "fuzz.mid";
    const LevelGeometry geometry;
    const ImportResult imported = ImportSongBytes(std::vector<std::uint8_t>(data, data + size), options, geometry);
    if (!imported.ok) {
        if (imported.error.empty()) std::abort();
        return 0;
    }
    ContentLoader loader(false);
    auto song = loader.LoadSongText(imported.toml, imported.songId + ".toml");
    if (!song) std::abort();  // the importer wrote a song the game refuses
    CheckRun run;
    for (int d = 0; d < 3; ++d) {
        LevelSO* level = song->song->GetLevel(LevelContainerSO::Difficulty(d));
        if (!level) std::abort();
        run.levels.push_back(
            CheckLevel(*level, song->sources[std::size_t(d)], geometry, LevelContainerSO::Difficulty(d)));
        if (!level->Faults().empty()) std::abort();
        const double seconds = PlayingTime(*level, geometry);
        if (!std::isfinite(seconds) || seconds > LevelSO::kLongestLevelSeconds + 600) std::abort();
    }
    (void)FormatText(run);
    (void)FormatJson(run);
    return 0;
}
