#pragma once
// The debug log: plain text lines, to stderr by default, to a file or nowhere on request.
#include <string>
#include <string_view>

namespace puffkin::Debug {

void Log(std::string_view line);
void LogWarning(std::string_view line);  // same sink, prefixed "warning: "

enum class Sink { Stderr, File, Silent, Capture };
void SetSinkStderr();
bool SetSinkFile(const std::string& path);  // false (and stderr kept) when the file cannot be opened
void SetSilent(bool silent);
// Tests: keep lines in memory instead of printing them.
void StartCapture();
std::string TakeCaptured();  // every captured line, each ending in '\n', then clears

}  // namespace puffkin::Debug
