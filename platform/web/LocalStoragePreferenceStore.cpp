/*
 * Keeps the preferences in memory and writes the whole map to one storage item on every change.
 * Loading happens once, in the constructor, and repairs a damaged item by way of a copy under
 * another key. After a refused write the map stays in use, and the next change tries again with
 * everything in it. In an Emscripten build the storage calls go through small JavaScript functions
 * that turn exceptions into plain failure results.
 */
#include "platform/web/LocalStoragePreferenceStore.h"

#include <ctime>

#include "platform/storage/FilePreferenceStore.h"
#include "platform/system/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#endif

namespace puffkin {

namespace {
std::string NowStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}
}  // namespace

LocalStoragePreferenceStore::LocalStoragePreferenceStore(IKeyValueStorage& storage, std::string timestamp)
    : _storage(storage) {
    Load(timestamp.empty() ? NowStamp() : timestamp);
}

void LocalStoragePreferenceStore::Load(const std::string& timestamp) {
    if (!_storage.available()) {
        Debug::LogWarning("Local storage is not available to this page; progress is kept for this visit only");
        // Counts as a failure already reported, so the first Save does not log the same trouble
        // again.
        _lastWriteOk = false;
        return;
    }
    const auto text = _storage.Get(kItem);
    if (!text) return;
    std::map<std::string, std::int32_t> parsed;
    if (FilePreferenceStore::Parse(*text, parsed)) {
        _values = std::move(parsed);
        return;
    }
    // A damaged item is kept aside; its good lines stay in use and are written back whole.
    std::string aside = std::string(kItem) + ".broken-" + timestamp;
    // Looks for a free name so that an earlier aside item is not overwritten: the plain name
    // first, then with -1, -2 and so on.
    for (int n = 1; _storage.Get(aside); ++n)
        aside = std::string(kItem) + ".broken-" + timestamp + "-" + std::to_string(n);
    const std::string kept = std::to_string(parsed.size()) + (parsed.size() == 1 ? " good line" : " good lines");
    if (_storage.Set(aside, *text)) {
        // Removed only once the copy is stored, so the damaged text is always held under at least
        // one key.
        _storage.Remove(kItem);
        _movedAside = aside;
        Debug::LogWarning("Local storage item " + std::string(kItem) + " could not be read; moved it to " + aside +
                          " and kept its " + kept);
    } else {
        Debug::LogWarning("Local storage item " + std::string(kItem) + " could not be read and could not be moved to " +
                          aside + "; kept its " + kept);
    }
    _values = std::move(parsed);
    // Without a copy aside, saving here would overwrite the only damaged original. With no good
    // lines there is nothing to write back.
    if (!_values.empty() && !_movedAside.empty()) Save();
}

void LocalStoragePreferenceStore::Save() {
    if (_storage.available() && _storage.Set(kItem, FilePreferenceStore::Serialize(_values))) {
        _lastWriteOk = true;
        return;
    }
    if (_lastWriteOk)  // one line per run of failures
        Debug::LogWarning(
            "Could not save preferences to local storage (full or blocked for this site); "
            "the values are kept for this visit only");
    _lastWriteOk = false;
}

void LocalStoragePreferenceStore::SetInt(const std::string& key, std::int32_t value) {
    _values[key] = value;
    Save();
}

void LocalStoragePreferenceStore::DeleteAll() {
    _values.clear();
    // Stores an empty map rather than removing the item.
    Save();
}

#ifdef __EMSCRIPTEN__
// localStorage throws where the site may not store data; those calls report failure instead.
// The JavaScript in these blocks is not C++: the formatter leaves it alone.
// clang-format off
EM_JS(int, puffkin_storage_available, (), {
    try { const s = window.localStorage; const k = "puffkin.probe"; s.setItem(k, "1"); s.removeItem(k); return 1; }
    catch (e) { return 0; }
});
// Returns memory from _malloc that the caller must free; 0 stands for a missing item as well as an
// exception.
EM_JS(char*, puffkin_storage_get, (const char* key), {
    try {
        const v = window.localStorage.getItem(UTF8ToString(key));
        if (v === null) return 0;
        // lengthBytesUTF8 leaves out the closing zero; without the extra byte stringToUTF8 would
        // cut the text short.
        const n = lengthBytesUTF8(v) + 1;
        const p = _malloc(n);
        stringToUTF8(v, p, n);
        return p;
    } catch (e) { return 0; }
});
EM_JS(int, puffkin_storage_set, (const char* key, const char* value), {
    try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; }
    catch (e) { return 0; }
});
EM_JS(void, puffkin_storage_remove, (const char* key), {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
});
// clang-format on

bool BrowserLocalStorage::available() const { return puffkin_storage_available() != 0; }

std::optional<std::string> BrowserLocalStorage::Get(const std::string& key) const {
    char* p = puffkin_storage_get(key.c_str());
    if (!p) return std::nullopt;
    // An item holding an empty text still has a pointer, so it comes back as an empty string and
    // not as nullopt.
    std::string v(p);
    std::free(p);
    return v;
}

bool BrowserLocalStorage::Set(const std::string& key, const std::string& value) {
    return puffkin_storage_set(key.c_str(), value.c_str()) != 0;
}

// A failed removal is swallowed in the JavaScript, so the caller does not learn of it.
void BrowserLocalStorage::Remove(const std::string& key) { puffkin_storage_remove(key.c_str()); }
#endif

}  // namespace puffkin
