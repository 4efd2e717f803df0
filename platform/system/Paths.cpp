/*
 * Works out the content and data folders from environment variables first and from fixed fallbacks
 * after that. ContentPath builds on ContentDir, which asks ExecutableDir for the folder to search
 * from. Nothing is cached, so a changed variable takes effect at the next call.
 */
#include "platform/system/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef PUFFKIN_SOURCE_CONTENT_DIR
#define PUFFKIN_SOURCE_CONTENT_DIR "content"
#endif

namespace puffkin {
namespace fs = std::filesystem;

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty variables look alike to the callers, which then try their next choice.
    return v ? std::string(v) : std::string();
}
bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
}  // namespace

std::string ExecutableDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the result is empty, and ContentDir goes straight to its
    // built-in folder.
    if (ec) return {};
    return exe.parent_path().string();
}

std::string ContentDir() {
    if (auto env = Env("PUFFKIN_CONTENT_DIR"); !env.empty()) return env;
    if (auto dir = ExecutableDir(); !dir.empty()) {
        for (const char* rel : {"../content", "../share/puffkin/content"}) {
            fs::path p = fs::path(dir) / rel;
            if (IsDir(p)) return fs::weakly_canonical(p).string();
        }
    }
    return PUFFKIN_SOURCE_CONTENT_DIR;
}

std::string ContentPath(const std::string& relative) {
    if (!relative.empty() && relative.front() == '/') return relative;
    return (fs::path(ContentDir()) / relative).string();
}

std::string DataFolder() {
    if (auto env = Env("PUFFKIN_DATA_DIR"); !env.empty()) return env;
    if (auto xdg = Env("XDG_DATA_HOME"); !xdg.empty()) return (fs::path(xdg) / "puffkin").string();
    if (auto home = Env("HOME"); !home.empty()) return (fs::path(home) / ".local/share/puffkin").string();
    return ".puffkin";
}

}  // namespace puffkin
