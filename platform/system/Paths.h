#pragma once
// Where the game finds its content and keeps its data.
#include <string>

namespace puffkin {

// content/<relative>: $PUFFKIN_CONTENT_DIR, else ../content or ../share/puffkin/content next to the
// executable, else the source tree's content/ (PUFFKIN_SOURCE_CONTENT_DIR). Absolute paths are
// returned unchanged.
std::string ContentPath(const std::string& relative);
std::string ContentDir();
// The folder for progress, analytics and logs: $PUFFKIN_DATA_DIR, else $XDG_DATA_HOME/puffkin,
// else ~/.local/share/puffkin. Not created here.
std::string DataFolder();
// Folder of the running executable ("" when unknown).
std::string ExecutableDir();

}  // namespace puffkin
