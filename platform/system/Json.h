#pragma once
// The one JSON library every tool writes and reads with. Keys keep the order they were written in,
// so a report reads in the order its writer chose.

#include <string>

#include <nlohmann/json.hpp>

namespace puffkin {

using Json = nlohmann::ordered_json;

// v rounded to `decimals` places: reports carry the figures a reader needs, not float noise.
double JsonRounded(double v, int decimals);

// One line (indent < 0) or indented text. Bytes that are not UTF-8 (a file name, a song name from an
// author's file) come out as U+FFFD instead of stopping the writer.
std::string JsonText(const Json& j, int indent = -1);

}  // namespace puffkin
