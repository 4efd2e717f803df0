#pragma once
// Sound clips loaded once from Ogg Vorbis, WAV or any other format libsndfile reads. A missing or
// unreadable file logs one line naming it and yields a short silent clip, so the game goes on.
#include <string>
#include <unordered_map>

#include "platform/audio/Audio.h"

namespace puffkin {

class ClipLibrary {
public:
    // path: content-relative or absolute. The same path returns the same clip.
    ClipPtr Load(const std::string& path);
    bool IsLoaded(const std::string& path) const { return _clips.count(path) != 0; }
    void Clear() { _clips.clear(); }
    // A clip that stands for a file still on its way (a browser fetches the piano after the first
    // frame): Load returns it, without a line about a missing file, until Forget.
    void Put(const std::string& path, ClipPtr clip) { _clips[path] = std::move(clip); }
    void Forget(const std::string& path) { _clips.erase(path); }
    // Reads a file without caching; nullptr when it cannot be read.
    static std::shared_ptr<AudioClip> ReadFile(const std::string& fullPath, std::string* error = nullptr);

private:
    std::unordered_map<std::string, ClipPtr> _clips;
};

}  // namespace puffkin
