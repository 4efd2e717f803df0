/*
 * Sends each log line to one current sink, which the setters choose and the whole process shares.
 * The public functions add a prefix and go through Write, which holds the state's mutex while it
 * filters and prints, so lines from several threads do not mix. The mutex is not recursive:
 * CloseFile expects it to be held already and must not lock it again.
 */
#include "platform/system/Log.h"

#include <cstdio>
#include <mutex>

namespace puffkin::Debug {
namespace {

struct LogState {
    std::mutex mutex;
    Sink sink = Sink::Stderr;
    bool debugLines = false;
    std::FILE* file = nullptr;
    std::string captured;
};

LogState& State() {
    static LogState state;
    return state;
}

void CloseFile(LogState& s) {
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

void Write(std::string_view prefix, std::string_view line, bool debug = false) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // A capture takes debug lines even while they are switched off.
    if (debug && !s.debugLines && s.sink != Sink::Capture) return;
    switch (s.sink) {
    case Sink::Silent: return;
    case Sink::Capture: s.captured.append(prefix).append(line).push_back('\n'); return;
    case Sink::File:
        if (s.file) {
            std::fprintf(s.file, "%.*s%.*s\n", int(prefix.size()), prefix.data(), int(line.size()), line.data());
            std::fflush(s.file);
            return;
        }
        [[fallthrough]];
    case Sink::Stderr:
        std::fprintf(stderr, "%.*s%.*s\n", int(prefix.size()), prefix.data(), int(line.size()), line.data());
        return;
    }
}

}  // namespace

void Log(std::string_view line) { Write({}, line, true); }
// A line passed on from another log may carry its own prefix already: it is said once.
void LogWarning(std::string_view line) {
    constexpr std::string_view kPrefix = "warning: ";
    while (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
    Write(kPrefix, line);
}
void LogError(std::string_view line) { Write("error: ", line); }

void SetDebugLines(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.debugLines = on;
}

bool DebugLines() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.debugLines;
}

void SetSinkStderr() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    CloseFile(s);
    s.sink = Sink::Stderr;
}

bool SetSinkFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Opened before the old file is closed, so a failure leaves the earlier sink and file as they
    // were.
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return false;
    CloseFile(s);
    s.file = f;
    s.sink = Sink::File;
    return true;
}

void SetSilent(bool silent) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // The file stays open while silent, so SetSilent(false) can go back to it. That call also ends
    // a capture.
    if (silent) s.sink = Sink::Silent;
    else s.sink = s.file ? Sink::File : Sink::Stderr;
}

void StartCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.captured.clear();
    s.sink = Sink::Capture;
}

std::string TakeCaptured() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::string out;
    // The sink stays on Capture, and later lines gather in the emptied buffer.
    out.swap(s.captured);
    return out;
}

}  // namespace puffkin::Debug
