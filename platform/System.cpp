/*
 * Passes web addresses to the engine's backend and quit requests to the engine itself. OpenUrl
 * asks the backend only after IsWebUrl accepts the address, and a refusal by either one logs a
 * warning and returns false.
 */
#include "platform/System.h"

#include "platform/Engine.h"
#include "platform/Log.h"

namespace puffkin {

bool System::IsWebUrl(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("https://") && !starts("http://")) return false;
    // The address goes to the desktop's opener: no spaces, quotes or control characters.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return url.size() > 8;
}

bool System::OpenUrl(const std::string& url) {
    if (!IsWebUrl(url)) {
        Debug::LogWarning("Not opening \"" + url + "\": only http and https addresses are opened");
        return false;
    }
    if (!_engine.backend().OpenUrl(url)) {
        Debug::LogWarning("Could not open " + url + " in the browser");
        return false;
    }
    return true;
}

void System::Quit() { _engine.RequestQuit(); }
bool System::QuitRequested() const { return _engine.QuitRequested(); }

}  // namespace puffkin
