/*
 * Keeps named texts in a key-value storage, each under a prefixed key, plus one index entry that
 * lists the names, one per line. Names reads only the index and Read only the text's own key, so
 * Write has to keep the two in step.
 */
#include "platform/web/KeyValueTextStore.h"

#include <algorithm>
#include <sstream>

namespace puffkin {

std::vector<std::string> KeyValueTextStore::Names() const {
    std::vector<std::string> names;
    const auto index = _storage.Get(kIndex);
    // No index yet means nothing was saved: an empty list, not an error.
    if (!index) return names;
    std::istringstream in(*index);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && std::find(names.begin(), names.end(), line) == names.end()) names.push_back(line);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> KeyValueTextStore::Read(const std::string& name, std::string& error) const {
    auto text = _storage.Get(kPrefix + name);
    if (!text) error = Where(name) + " is missing from the browser's storage";
    return text;
}

bool KeyValueTextStore::Write(const std::string& name, const std::string& text, std::string& error) {
    if (!_storage.available()) {
        error = "this browser keeps no data for the page (storage is switched off), so the song cannot be kept";
        return false;
    }
    const std::string key = kPrefix + name;
    // Kept so that a failed index write can restore the old text, or remove the key if there was
    // none.
    const auto before = _storage.Get(key);
    if (!_storage.Set(key, text)) {
        error = "the browser's storage refused the song (it may be full); nothing was changed";
        return false;
    }
    auto names = Names();
    // Overwriting a listed name leaves the index as it is.
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    names.push_back(name);
    std::string index;
    // Adding "b" to "a" and "c" stores a, c, b; Names sorts them on reading.
    for (const auto& n : names) index += n + "\n";
    if (!_storage.Set(kIndex, index)) {
        // Back to what was there, so that the store is as before.
        if (before) _storage.Set(key, *before);
        else _storage.Remove(key);
        error = "the browser's storage refused the song list (it may be full); nothing was changed";
        return false;
    }
    return true;
}

std::string KeyValueTextStore::Where(const std::string& name) const {
    return std::string("browser storage ") + kPrefix + name;
}

}  // namespace puffkin
