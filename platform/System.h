#pragma once
// Operating-system services: the browser, quitting, the platform.
#include <string>

namespace puffkin {

class Engine;

class System {
public:
    explicit System(Engine& engine) : _engine(engine) {}
    // Only http:// and https:// addresses are opened; anything else logs a line and returns false.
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

private:
    Engine& _engine;
};

}  // namespace puffkin
