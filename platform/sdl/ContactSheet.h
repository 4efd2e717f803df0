#pragma once
// Several pictures side by side in one PNG, each scaled to one cell width and named underneath.
#include <string>
#include <vector>

namespace puffkin {

// Rows of `columns` cells; every picture keeps its aspect at cellWidth pixels wide. fontPath empty:
// the system's DejaVu Sans (no names when there is none). False with the reason in `error`.
bool WriteContactSheet(const std::vector<std::string>& pictures, const std::vector<std::string>& names, int columns,
                       int cellWidth, const std::string& out, const std::string& fontPath, std::string& error);

}  // namespace puffkin
