#pragma once
// Preferences kept in memory only (tests, tools).
#include <map>

#include "platform/storage/PreferenceStore.h"

namespace puffkin {

class MemoryPreferenceStore : public IPreferenceStore {
public:
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) const override {
        auto it = _values.find(key);
        return it == _values.end() ? defaultValue : it->second;
    }
    bool HasKey(const std::string& key) const override { return _values.count(key) != 0; }
    void SetInt(const std::string& key, std::int32_t value) override { _values[key] = value; }
    void DeleteAll() override { _values.clear(); }
    const std::map<std::string, std::int32_t>& values() const { return _values; }

protected:
    // Mutable so that the file store can take in another game's writes when it is read.
    mutable std::map<std::string, std::int32_t> _values;
};

}  // namespace puffkin
