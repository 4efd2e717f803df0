#pragma once
// Persistent map from string keys to 32-bit integers.
#include <cstdint>
#include <string>

namespace puffkin {

class IPreferenceStore {
public:
    virtual ~IPreferenceStore() = default;
    virtual std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) const = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void SetInt(const std::string& key, std::int32_t value) = 0;
    virtual void DeleteAll() = 0;
};

}  // namespace puffkin
