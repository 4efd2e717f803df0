/*
 * Keeps named texts either as files in one folder or in a map. The folder store sends each name
 * through Where, so Read and Write agree on the path, while Names goes the other way and recovers
 * names from file names. Writing goes through WriteFileAtomically, and RemoveStale clears the
 * temporary files that matches its naming pattern. No list of names is cached, so Names shows the
 * folder as it is at each call.
 */
#include "platform/storage/TextStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/storage/AtomicFile.h"

namespace puffkin {

namespace fs = std::filesystem;

FolderTextStore::FolderTextStore(std::string folder, std::string extension)
    : _folder(std::move(folder)), _extension(std::move(extension)) {}

std::vector<std::string> FolderTextStore::Names() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, so the result is an empty list.
    for (const auto& entry : fs::directory_iterator(_folder, ec)) {
        const fs::path& p = entry.path();
        // Only the last dot counts: "my-song.toml.tmp-a1B2c3" has the extension ".tmp-a1B2c3", so
        // an unfinished write is not listed as a song.
        if (p.extension() != _extension || !entry.is_regular_file(ec)) continue;
        names.push_back(p.stem().string());
    }
    // Directory order is unspecified; the interface promises sorted names.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FolderTextStore::Read(const std::string& name, std::string& error) const {
    const std::string path = Where(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be opened";
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        error = path + " cannot be read";
        return std::nullopt;
    }
    return ss.str();
}

bool FolderTextStore::Write(const std::string& name, const std::string& text, std::string& error) {
    return WriteFileAtomically(Where(name), text, error);
}

std::vector<std::string> FolderTextStore::RemoveStale(std::chrono::seconds age) {
    std::vector<std::string> removed;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    const std::string marker = _extension + ".tmp-";
    for (const auto& entry : fs::directory_iterator(_folder, ec)) {
        const std::string name = entry.path().filename().string();
        const auto at = name.rfind(marker);
        // The marker must be followed by exactly six characters and preceded by a name. With
        // ".toml", "my-song.toml.tmp-a1B2c3" has at = 7 and size 7 + 10 + 6 = 23, so it qualifies.
        if (at == std::string::npos || at == 0 || name.size() != at + marker.size() + 6) continue;
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) continue;
        const auto written = fs::last_write_time(entry.path(), fileEc);
        // A file whose time cannot be read is kept, since its age is unknown.
        if (fileEc || now - written < age) continue;
        if (fs::remove(entry.path(), fileEc)) removed.push_back(entry.path().string());
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

std::string FolderTextStore::Where(const std::string& name) const {
    // The extension is joined to the name before the slash operator, which would otherwise make it
    // a path component of its own.
    return (fs::path(_folder) / (name + _extension)).string();
}

std::vector<std::string> MemoryTextStore::Names() const {
    std::vector<std::string> names;
    // The map iterates in key order, so no sort is needed.
    for (const auto& [name, text] : _texts) names.push_back(name);
    return names;
}

std::optional<std::string> MemoryTextStore::Read(const std::string& name, std::string& error) const {
    auto it = _texts.find(name);
    if (it == _texts.end()) {
        error = Where(name) + " is not stored";
        return std::nullopt;
    }
    return it->second;
}

bool MemoryTextStore::Write(const std::string& name, const std::string& text, std::string&) {
    _texts[name] = text;
    return true;
}

}  // namespace puffkin
