#pragma once
// The chart of a run as a PNG, drawn by the game's own chart component and offscreen renderer:
// the picture a player sees under the result banner, at the size of a screen, with a title and
// the three figures.
#include <filesystem>
#include <string>

#include "gameplay/RunRecord.h"

namespace puffkin::sim {

// Writes `path`; false with a message that names the file and what went wrong.
bool WriteChartPicture(const RunRecord& record, const RunFigures& figures, const std::string& path,
                       const std::filesystem::path& contentDir, std::string& error, int width = 1280, int height = 720);

}  // namespace puffkin::sim
