#pragma once
// Reads the authored content (pack, songs, tutorial, scene settings) from TOML files into level
// assets. Every problem becomes one line "<file>:<line>: <what is wrong>"; a broken song is left
// out and the rest still loads; a missing pack or tutorial is a start-up error, not a crash.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/PackSO.h"

namespace puffkin {

struct ParsedToml;

// Scene settings of the game controller that live in content/settings.toml.
struct SceneSettings {
    float relativeHoleSize = 0.11f;         // gap height, fraction of the visible height
    float relativeVerticalPadding = 0.06f;  // margin above and below the lanes, fraction of H
};

// Where a level came from, so that tools can point at file lines.
struct LevelSource {
    std::string file;
    std::string table;     // "kids", "normal", "maestro", or "" for a level at top level
    int notationLine = 0;  // file line holding the notation's first line; 0 when unknown
};

struct LoadedSong {
    std::shared_ptr<LevelContainerSO> song;
    std::string file;
    std::array<LevelSource, 3> sources;  // indexed by Difficulty
};

struct LoadedContent {
    std::filesystem::path dir;
    PackSO pack;
    std::vector<LoadedSong> songs;  // same order as pack.levelContainers()
    std::shared_ptr<LevelSO> tutorial;
    std::string tutorialName = "Tutorial";
    LevelSource tutorialSource;
    SceneSettings settings;
    std::vector<std::string> errors;    // content that was left out or could not be read
    std::vector<std::string> warnings;  // loaded, but probably not what the author meant
    std::string fatalError;             // set when the game cannot start: pack or tutorial missing

    bool ok() const { return fatalError.empty(); }
};

class ContentLoader {
public:
    // Problems are also written to the debug log, one line each, unless logging is off.
    explicit ContentLoader(bool logProblems = true) : _log(logProblems) {}

    // content/pack.toml, the songs it lists (content/songs/<id>.toml), the tutorial and
    // content/settings.toml. The levels are not compiled; the game controller does that.
    LoadedContent LoadContent(const std::filesystem::path& dir);

    // One song file; nullopt (and one error line) when it is broken.
    std::optional<LoadedSong> LoadSong(const std::filesystem::path& file);
    // The same from text in memory; `file` names it in messages.
    std::optional<LoadedSong> LoadSongText(std::string text, const std::string& file);

    // A file holding one level at top level (the tutorial's form); name receives its "name".
    std::shared_ptr<LevelSO> LoadLevelFile(const std::filesystem::path& file, LevelSource* source, std::string* name);

    // settings.toml; defaults (and one line) when it is missing or wrong.
    SceneSettings LoadSettings(const std::filesystem::path& file);

    const std::vector<std::string>& errors() const { return _errors; }
    const std::vector<std::string>& warnings() const { return _warnings; }

    // PUFFKIN_CONTENT_DIR when set, else the source tree's content folder, else "content".
    static std::filesystem::path DefaultContentDir();

    // Song ids become preference keys and file names: letters, digits, "-" and "_" only.
    static bool IsValidSongId(const std::string& id);

private:
    std::optional<LoadedSong> ReadSong(const std::string& file, const ParsedToml& parsed);
    void Error(std::string line);
    void Warning(std::string line);

    bool _log;
    std::vector<std::string> _errors;
    std::vector<std::string> _warnings;
};

}  // namespace puffkin
