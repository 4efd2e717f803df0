#pragma once
// Preferences in the browser's local storage. The whole map is one item, in the preference file's
// text format, so a write is all or nothing like the file's rename. An item that does not parse is
// moved aside to "<item>.broken-<timestamp>" with one log line and its good lines are kept; when
// the storage refuses a write (full, or switched off for the site) a log line says so and the
// values stay in memory for this visit.
#include <optional>
#include <string>

#include "platform/storage/MemoryPreferenceStore.h"

namespace puffkin {

// The storage underneath: the browser's localStorage, or a map in tests.
class IKeyValueStorage {
public:
    virtual ~IKeyValueStorage() = default;
    virtual bool available() const = 0;
    virtual std::optional<std::string> Get(const std::string& key) const = 0;
    // False when the value could not be stored.
    virtual bool Set(const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& key) = 0;
};

class LocalStoragePreferenceStore : public MemoryPreferenceStore {
public:
    static constexpr const char* kItem = "puffkin.preferences";

    // timestamp: names the aside item; empty takes the current UTC time.
    explicit LocalStoragePreferenceStore(IKeyValueStorage& storage, std::string timestamp = {});

    void SetInt(const std::string& key, std::int32_t value) override;
    void DeleteAll() override;

    bool lastWriteSucceeded() const { return _lastWriteOk; }
    const std::string& movedAsideItem() const { return _movedAside; }

private:
    void Load(const std::string& timestamp);
    void Save();
    IKeyValueStorage& _storage;
    std::string _movedAside;
    bool _lastWriteOk = true;
};

#ifdef __EMSCRIPTEN__
// window.localStorage; unavailable (every call fails quietly) where the page may not use it.
class BrowserLocalStorage final : public IKeyValueStorage {
public:
    bool available() const override;
    std::optional<std::string> Get(const std::string& key) const override;
    bool Set(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
};
#endif

}  // namespace puffkin
