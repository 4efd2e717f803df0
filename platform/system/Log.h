#pragma once
// The debug log: plain text lines, to stderr by default, to a file or nowhere on request.
// Three levels: debug lines (a developer's trace, every pitch event and the like) are dropped
// unless SetDebugLines(true) asked for them; warnings and errors always go out.
#include <string>
#include <string_view>

namespace puffkin::Debug {

void Log(std::string_view line);         // a debug line
void LogWarning(std::string_view line);  // same sink, prefixed "warning: "
void LogError(std::string_view line);    // same sink, prefixed "error: "

// Off by default in every build: the desktop's --log and the page's ?log turn them on.
void SetDebugLines(bool on);
bool DebugLines();

enum class Sink { Stderr, File, Silent, Capture };
void SetSinkStderr();
bool SetSinkFile(const std::string& path);  // false (and stderr kept) when the file cannot be opened
void SetSilent(bool silent);
// Tests: keep lines in memory instead of printing them, debug lines included.
void StartCapture();
std::string TakeCaptured();  // every captured line, each ending in '\n', then clears

}  // namespace puffkin::Debug
