#pragma once
// Operating-system services: the browser, quitting, the platform.
#include <string>

namespace puffkin {

class Engine;

class System {
public:
    explicit System(Engine& engine) : _engine(engine) {}
    // Opens http:// and https:// addresses, and file:// addresses of pages shipped in the content
    // folder; anything else logs a line and returns false.
    bool OpenUrl(const std::string& url);
    void Quit();
    bool QuitRequested() const;
    static constexpr bool IsWindows() {
#ifdef _WIN32
        return true;
#else
        return false;
#endif
    }
    static bool IsWebUrl(const std::string& url);
    // A file:// address (percent-encoded) of an existing file inside the content folder.
    static bool IsContentPageUrl(const std::string& url);
    // The file:// address of a file in the content folder, percent-encoded.
    static std::string ContentPageUrl(const std::string& relative);

private:
    Engine& _engine;
};

}  // namespace puffkin
