/*
 * Appends one timestamped, tab-separated line per level result. Both public events go through
 * Append, which opens and closes the file each time, so no handle is held between events. An event
 * that cannot be written is dropped and the next one tries again, but only the first failure of
 * each object is logged.
 */
#include "platform/system/Analytics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/system/Log.h"
#include "platform/system/Paths.h"

namespace puffkin {

Analytics::Analytics(std::string path) : _path(std::move(path)) {}

std::string Analytics::DefaultPath() { return (std::filesystem::path(DataFolder()) / "analytics.log").string(); }

void Analytics::LevelComplete(const std::string& levelName) { Append("level_complete", levelName); }
void Analytics::LevelFail(const std::string& levelName) { Append("level_fail", levelName); }

void Analytics::Append(const char* event, const std::string& levelName) {
    if (_path.empty()) return;
    std::error_code ec;
    auto dir = std::filesystem::path(_path).parent_path();
    // A bare file name has an empty parent path and needs no folder.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::FILE* f = ec ? nullptr : std::fopen(_path.c_str(), "a");
    if (!f) {
        const std::string why = ec ? "the folder " + dir.string() + " cannot be created (" + ec.message() + ")"
                                   : std::string(std::strerror(errno));
        if (!_warned) Debug::LogWarning("Could not write analytics to " + _path + ": " + why);
        _warned = true;
        return;
    }
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // UTC is needed because the format ends in a literal Z.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    // One event per line, whatever the name holds.
    std::string name = levelName;
    // A tab in the name would add a fourth field.
    for (char& c : name)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::fprintf(f, "%s\t%s\t%s\n", stamp, event, name.c_str());
    std::fclose(f);
}

}  // namespace puffkin
