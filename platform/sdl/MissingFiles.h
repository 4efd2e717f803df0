#pragma once
// A file that cannot be read is reported once, not on every frame that asks for it.
#include <string>
#include <unordered_set>

#include "platform/system/Log.h"

namespace puffkin {

class MissingFiles {
public:
    // `what` names the kind of file ("picture", "font"); `why` is the library's error, if any.
    void Report(const std::string& what, const std::string& path, const char* why) {
        if (_reported.insert(what + path).second)
            Debug::LogWarning(what + " missing or unreadable: " + path + " (" + (why && *why ? why : "unknown error") +
                              "); drawing a placeholder");
    }

private:
    std::unordered_set<std::string> _reported;
};

}  // namespace puffkin
