// puffkin-levels [--json] [PATH...]
// For every level: song, difficulty, marks, lanes, tone range, bonuses and playing time, plus the
// lines the compiler drops and the passages the Puffkin cannot swim in time.
// Exit status: 0 all good, 1 a level has a dropped line or an impossible passage,
// 2 bad arguments or content that cannot be read.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "platform/system/CommandLine.h"

namespace fs = std::filesystem;
using namespace puffkin;

namespace {

// The tutorial, and a lone level file, are timed for the most patient singer.
constexpr auto kTutorialPace = LevelContainerSO::Difficulty::Kids;

const char* kUsage =
    "usage: puffkin-levels [--json] [PATH...]\n"
    "  PATH  a content folder (holding pack.toml), a folder of song files, a song file or a level\n"
    "        file; default: the game's content folder\n"
    "  --json  print the report as JSON\n"
    "exit status: 0 every level passes, 1 a line is dropped or a passage cannot be sung,\n"
    "             2 bad arguments or unreadable content\n";

// Gathers the reports, errors and warnings of all given paths in one run. A file that fails to
// load adds its errors and the check goes on, so one report covers everything.
class Checker {
public:
    CheckRun run;

    // Checks the tutorial first, then the songs the pack lists, then the other song files in its
    // songs folder, all with the padding from the folder's own settings.
    void CheckContentDir(const fs::path& dir) {
        ContentLoader loader(false);
        LoadedContent content = loader.LoadContent(dir);
        Collect(loader);
        LevelGeometry g = Geometry(content.settings);
        if (content.tutorial) {
            LevelReport r = CheckLevel(*content.tutorial, content.tutorialSource, g, kTutorialPace);
            // Set after the check, so that the report says "Tutorial" although the level was timed
            // at the Kids pace.
            r.difficulty = "Tutorial";
            r.songName = content.tutorialName;
            run.levels.push_back(std::move(r));
        }
        std::set<fs::path> inPack;
        for (auto& song : content.songs) {
            // Paths are compared in canonical form, so that two spellings of one file, such as
            // "songs/a.toml" and "./songs/a.toml", match. Without it a listed song could be
            // checked twice and reported as unlisted.
            inPack.insert(fs::weakly_canonical(song.file));
            AddSong(song, g);
        }
        // Song files the pack does not list are checked too, so that nothing goes unnoticed.
        std::error_code ec;
        const fs::path songsDir = dir / "songs";
        // With an error code, a missing songs folder just gives false instead of throwing.
        if (fs::is_directory(songsDir, ec)) {
            for (const auto& file : TomlFiles(songsDir)) {
                if (inPack.count(fs::weakly_canonical(file))) continue;
                // Collect copies everything a loader holds, so each file gets its own loader and
                // its messages are added once.
                ContentLoader songLoader(false);
                auto song = songLoader.LoadSong(file);
                Collect(songLoader);
                // Nothing is lost by skipping the song here, because the loader's errors were
                // collected just before.
                if (!song) continue;
                // Only a warning: main looks at errors and failed levels, so an unlisted song does
                // not change the exit status by itself.
                run.warnings.push_back(file.string() + ": not listed in " + (dir / "pack.toml").string() +
                                       ", so players never see it");
                AddSong(*song, g);
            }
        }
    }

    // Decides by name and then by content: pack.toml stands for its whole folder, and any other
    // file is read as a song or as a single level.
    void CheckFile(const fs::path& file) {
        // A bare name such as "song.toml" has an empty parent path; "." then stands for the
        // current folder in the lookups and messages.
        const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        const LevelGeometry g = Geometry(SettingsNear(dir));
        if (file.filename() == "pack.toml") {
            CheckContentDir(dir);
            return;
        }
        // Holds no level to check. Its problems are already in the run, because SettingsNear above
        // found this very file in dir and collected the loader's messages, so this return must
        // stay below that call.
        if (file.filename() == "settings.toml") return;
        bool isSong = false;
        try {
            const auto table = toml::parse_file(file.string());
            // One of these keys is enough, so a song that lacks its id but has a "normal" table
            // still goes to the song loader rather than being read as a lone level.
            isSong =
                table.contains("id") || table.contains("kids") || table.contains("normal") || table.contains("maestro");
        } catch (const toml::parse_error&) {
            isSong = true;  // the loader reports the syntax error with its line
        }
        ContentLoader loader(false);
        if (isSong) {
            auto song = loader.LoadSong(file);
            Collect(loader);
            if (song) AddSong(*song, g);
        } else {
            LevelSource source;
            std::string name;
            auto level = loader.LoadLevelFile(file, &source, &name);
            Collect(loader);
            if (!level) return;
            LevelReport r = CheckLevel(*level, source, g, kTutorialPace);
            r.difficulty = name == "Tutorial" ? "Tutorial" : "Level";
            r.songName = name;
            run.levels.push_back(std::move(r));
        }
    }

    // A folder with pack.toml is checked as content. In any other, each .toml file directly inside
    // is checked by itself.
    void CheckFolder(const fs::path& dir) {
        std::error_code ec;
        if (fs::exists(dir / "pack.toml", ec)) {
            CheckContentDir(dir);
            return;
        }
        for (const auto& file : TomlFiles(dir)) CheckFile(file);
    }

private:
    // Does not go into subfolders. The files are sorted because a directory is listed in no fixed
    // order, and the report should come out the same on each run.
    static std::vector<fs::path> TomlFiles(const fs::path& dir) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".toml") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // settings.toml of the content folder a file lives in (its folder or the one above).
    SceneSettings SettingsNear(const fs::path& dir) {
        std::error_code ec;
        // The file's own folder wins over the one above. For "content/songs/a.toml" the second
        // candidate is "content/songs/../settings.toml", the settings of the content folder.
        for (const fs::path& candidate : {dir / "settings.toml", dir / ".." / "settings.toml"}) {
            if (fs::exists(candidate, ec)) {
                ContentLoader loader(false);
                auto settings = loader.LoadSettings(candidate);
                Collect(loader);
                return settings;
            }
        }
        run.warnings.push_back("no settings.toml found near " + dir.string() + "; using the built-in padding");
        return SceneSettings{};
    }

    static LevelGeometry Geometry(const SceneSettings& s) {
        LevelGeometry g;
        g.SetPadding(s.relativeVerticalPadding);
        return g;
    }

    void AddSong(LoadedSong& song, const LevelGeometry& g) {
        // d serves both as the difficulty's enum value and as the index into the song's sources,
        // so the two must keep the same order.
        for (int d = 0; d < 3; ++d) {
            const auto difficulty = static_cast<LevelContainerSO::Difficulty>(d);
            // The level is dereferenced right away: a loaded song must have one for each of the
            // three difficulties.
            LevelSO* level = song.song->GetLevel(difficulty);
            LevelReport r = CheckLevel(*level, song.sources[d], g, difficulty);
            r.songId = song.song->_uniqueId;
            r.songName = song.song->levelName();
            r.difficulty = LevelContainerSO::DifficultyName(difficulty);
            run.levels.push_back(std::move(r));
        }
    }

    // Call it once for each loader, after the loading: a second call would add the same messages
    // again.
    void Collect(const ContentLoader& loader) {
        run.errors.insert(run.errors.end(), loader.errors().begin(), loader.errors().end());
        run.warnings.insert(run.warnings.end(), loader.warnings().begin(), loader.warnings().end());
    }
};

}  // namespace

int main(int argc, char** argv) {
    ExitOnStopSignals();  // a long run ends at once on SIGINT or SIGTERM, with 128 + its number
    bool json = false;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            std::cerr << "puffkin-levels: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else if (arg != "--") {
            // A lone "-" also arrives here and is treated as a path.
            paths.emplace_back(arg);
        }
    }
    if (paths.empty()) paths.push_back(ContentLoader::DefaultContentDir());

    Checker checker;
    // All paths feed the same checker, so the report and the exit status speak for all of them
    // together.
    for (const auto& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            checker.CheckFolder(path);
        } else if (fs::is_regular_file(path, ec)) {
            checker.CheckFile(path);
        } else {
            std::cerr << "puffkin-levels: " << path.string() << ": no such file or folder\n" << kUsage;
            // Leaves before the report is printed, even when earlier paths were already checked.
            return 2;
        }
    }

    std::cout << (json ? FormatJson(checker.run) : FormatText(checker.run));
    // Errors outrank failed levels: with one unreadable file and one impossible passage the status
    // is 2, not 1. The report is already printed by then.
    if (!checker.run.errors.empty()) return 2;
    for (const auto& level : checker.run.levels)
        if (level.failed()) return 1;
    return 0;
}
