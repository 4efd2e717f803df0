#pragma once
// Sound clips loaded once from Ogg Vorbis, WAV or any other format libsndfile reads. A missing or
// unreadable file logs one line naming it and yields a short silent clip, so the game goes on.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/Audio.h"

namespace puffkin {

class ClipLibrary {
public:
    // path: content-relative or absolute. The same path returns the same clip.
    ClipPtr Load(const std::string& path);
    bool IsLoaded(const std::string& path) const { return _clips.count(path) != 0; }
    void Clear() {
        _clips.clear();
        _waiting.clear();
    }
    // A clip that stands for a file still on its way (a browser fetches the piano after the first
    // frame): Load returns it, without a line about a missing file, until Forget.
    void Put(const std::string& path, ClipPtr clip) { _clips[path] = std::move(clip); }
    void Forget(const std::string& path) { _clips.erase(path); }
    // Files under this folder (a path prefix, as Load is given them) come after the start: a
    // missing one loads as silence without a line about it, and Arrived fills that same clip once
    // the file is there, so whoever holds it plays the sound.
    void ExpectLater(const std::string& folder) { _later.push_back(folder); }
    // Fills the clips waiting under the folder whose files have come (a file that came unreadable
    // is reported, as Load reports it, and stays silent); returns how many still wait. The clips
    // change in place: only where no other thread mixes them (a browser's sound runs on its page's
    // thread).
    int Arrived(const std::string& folder);
    // Reads a file without caching; nullptr when it cannot be read.
    static std::shared_ptr<AudioClip> ReadFile(const std::string& fullPath, std::string* error = nullptr);

private:
    std::unordered_map<std::string, ClipPtr> _clips;
    std::vector<std::string> _later;
    std::unordered_map<std::string, std::shared_ptr<AudioClip>> _waiting;  // by path, silent so far
};

}  // namespace puffkin
