#pragma once
// The two game events, appended as lines to a local file; nothing goes over the network.
// Line: "<UTC time ISO 8601>\tlevel_complete\t<level name>" (or level_fail).
#include <string>

namespace puffkin {

class Analytics {
public:
    // An empty path records nothing: tools and tests never touch the player's log.
    explicit Analytics(std::string path);
    static std::string DefaultPath();  // <data folder>/analytics.log
    void LevelComplete(const std::string& levelName);
    void LevelFail(const std::string& levelName);
    const std::string& path() const { return _path; }

private:
    void Append(const char* event, const std::string& levelName);
    std::string _path;
    bool _warned = false;
};

}  // namespace puffkin
