// The preference file: any text either parses or is refused, and what parses survives being
// written and read again unchanged. Keys round-trip through their escaping.
#include <cstdint>
#include <map>
#include <string>

#include "platform/storage/FilePreferenceStore.h"

using puffkin::FilePreferenceStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::int32_t> values;
    if (FilePreferenceStore::Parse(text, values)) {
        std::map<std::string, std::int32_t> again;
        if (!FilePreferenceStore::Parse(FilePreferenceStore::Serialize(values), again) || again != values)
            __builtin_trap();
    }
    // The input as a key: escaping must give a key that reads back as the same bytes.
    std::string back;
    if (!FilePreferenceStore::UnescapeKey(FilePreferenceStore::EscapeKey(text), back) || back != text) __builtin_trap();
    std::map<std::string, std::int32_t> one{{text, std::int32_t(size)}}, read;
    if (!FilePreferenceStore::Parse(FilePreferenceStore::Serialize(one), read) || read != one) __builtin_trap();
    return 0;
}
