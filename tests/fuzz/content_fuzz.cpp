// Content files and the notation compiler. The first byte chooses the form the rest is read as:
// a song file, a lone level file (the tutorial's form), a settings file, or bare notation with
// authored lanes. Every level that loads is compiled and checked as the level tool does, and
// its reports formatted. A crash, sanitizer report or escaped exception is a finding.
#include <cstdint>
#include <string>

#include "FuzzFile.h"
#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "platform/system/Log.h"

using namespace puffkin;

namespace {

void Check(LevelSO& level, const LevelSource& source, CheckRun& run,
           LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Normal) {
    run.levels.push_back(CheckLevel(level, source, LevelGeometry{}, difficulty));
    for (const auto& line : ExplainNotation(level._notation)) (void)line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Debug::SetSilent(true), true);
    (void)quiet;
    if (size < 1) return 0;
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    static const std::string path = fuzz::ScratchPath(".toml");
    ContentLoader loader(false);
    CheckRun run;
    if (mode == 3) {
        // Bare notation; the first lines up to a blank one are lanes "NOTE START END".
        const std::string text(reinterpret_cast<const char*>(data), size);
        LevelSO level;
        std::size_t at = 0;
        while (at < text.size() && level._slots.size() < 16) {
            const std::size_t nl = text.find('\n', at);
            const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            if (line.empty()) break;
            LevelSO::Slot slot;
            std::size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
            slot.note = line.substr(0, a);
            if (a != std::string::npos) slot.start = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
            if (b != std::string::npos) slot.end = line.substr(b + 1);
            level._slots.push_back(slot);
        }
        level._notation = text.substr(at);
        Check(level, LevelSource{}, run);
    } else {
        fuzz::WriteScratch(path, data, size);
        if (mode == 0) {
            if (auto song = loader.LoadSong(path)) {
                for (int d = 0; d < 3; ++d)
                    if (LevelSO* level = song->song->GetLevel(LevelContainerSO::Difficulty(d)))
                        Check(*level, song->sources[std::size_t(d)], run, LevelContainerSO::Difficulty(d));
            }
        } else if (mode == 1) {
            LevelSource source;
            std::string name;
            if (auto level = loader.LoadLevelFile(path, &source, &name)) Check(*level, source, run);
        } else {
            (void)loader.LoadSettings(path);
        }
    }
    run.errors = loader.errors();
    run.warnings = loader.warnings();
    (void)FormatText(run);
    (void)FormatJson(run);
    return 0;
}
