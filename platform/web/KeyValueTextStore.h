#pragma once
// Named texts (imported songs) in the browser's storage, beside the preferences: one item a text,
// "puffkin.song.<name>", and an item listing the names. A text is stored before the list names
// it, so a write the storage refuses halfway never lists a text that is not there.
#include "platform/storage/TextStore.h"
#include "platform/web/LocalStoragePreferenceStore.h"

namespace puffkin {

class KeyValueTextStore final : public ITextStore {
public:
    static constexpr const char* kPrefix = "puffkin.song.";
    static constexpr const char* kIndex = "puffkin.songs";

    explicit KeyValueTextStore(IKeyValueStorage& storage) : _storage(storage) {}

    std::vector<std::string> Names() const override;
    std::optional<std::string> Read(const std::string& name, std::string& error) const override;
    bool Write(const std::string& name, const std::string& text, std::string& error) override;
    std::string Where(const std::string& name) const override;

private:
    IKeyValueStorage& _storage;
};

}  // namespace puffkin
