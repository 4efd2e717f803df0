#pragma once
// What the simulator tests share: the game's content, a level named as `puffkin-sim --list`
// prints it, and the three voice ranges the game must serve (none calibrated, a bass below the
// songs, a soprano above).
#include <string>

#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "platform/system/Log.h"

namespace puffkin::sim {

// The game's own content, loaded once per test program.
inline const LoadedContent& GameContent() {
    static const LoadedContent content = [] {
        Debug::SetSilent(true);
        ContentLoader loader(false);
        return loader.LoadContent(ContentLoader::DefaultContentDir());
    }();
    return content;
}

// "tutorial" or "SONG_ID DIFFICULTY" into run options; false when the difficulty is unknown.
inline bool SetLevel(const std::string& level, RunOptions& o) {
    if (level == "tutorial") {
        o.tutorial = true;
        return true;
    }
    const auto blank = level.find(' ');
    if (blank == std::string::npos) return false;
    o.songId = level.substr(0, blank);
    const auto d = ParseDifficulty(level.substr(blank + 1));
    if (!d) return false;
    o.difficulty = *d;
    return true;
}

struct VoiceRange {
    const char* name;
    int low, high;
};
inline constexpr VoiceRange kVoiceRanges[] = {{"default", -1, -1}, {"bass", 40, 55}, {"soprano", 60, 81}};

}  // namespace puffkin::sim
