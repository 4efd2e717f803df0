#pragma once
// Replaces a file all at once: the data goes to a new file beside it, is synced, and is renamed
// over the old one, so a crash or a kill at any moment leaves the old file or the new one whole.
#include <string>
#include <string_view>

namespace puffkin {

// Writes all of data to fd, going on after interrupted writes; false on any error.
bool WriteAll(int fd, std::string_view data);

// Creates the folder when needed. On failure returns false with `error` saying what failed
// (the old file, if any, is untouched).
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

}  // namespace puffkin
