#pragma once
// Operating-system services: the browser, quitting, the platform.
#include <functional>
#include <string>
#include <utility>

namespace puffkin {

class System {
public:
    // The backend's way of handing an address to the browser, given by the engine that owns this.
    using Browser = std::function<bool(const std::string& url)>;
    explicit System(Browser browser) : _browser(std::move(browser)) {}
    // Opens http:// and https:// addresses, and file:// addresses of pages shipped in the content
    // folder; anything else logs a line and returns false.
    bool OpenUrl(const std::string& url);
    void Quit() { _quit = true; }
    bool QuitRequested() const { return _quit; }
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
    Browser _browser;
    bool _quit = false;
};

}  // namespace puffkin
