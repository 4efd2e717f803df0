/*
 * Turns sound files into in-memory clips and caches them under the path asked for, so a second
 * Load of the same path returns the same clip without reading the disk. A file that can't be read
 * becomes a short silent clip, which is cached too, so it is neither retried nor warned about
 * again.
 */
#include "platform/ClipLibrary.h"

#include "platform/AudioFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace puffkin {

std::shared_ptr<AudioClip> ClipLibrary::ReadFile(const std::string& fullPath, std::string* error) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = fullPath;
    AudioFileFormat format;
    std::string why;
    const bool ok = ReadAudioBlocks(
        fullPath, format,
        [&](const float* frames, std::size_t count) {
            if (format.channels <= 2) {
                clip->samples.insert(clip->samples.end(), frames, frames + count * std::size_t(format.channels));
                return true;
            }
            for (std::size_t i = 0; i < count; ++i) {  // more than stereo: mix down to mono
                float s = 0;
                for (int c = 0; c < format.channels; ++c) s += frames[i * std::size_t(format.channels) + std::size_t(c)];
                // Averaging keeps the level in range: six channels all at 0.5 sum to 3.0 and are
                // stored as 0.5.
                clip->samples.push_back(s / float(format.channels));
            }
            return true;
        },
        why);
    if (!ok) {
        if (error) *error = why;
        return nullptr;
    }
    clip->sampleRate = format.rate;
    // Must match the layout stored above: a six-channel file was mixed down, so it counts as 1.
    clip->channels = format.channels <= 2 ? format.channels : 1;
    return clip;
}

ClipPtr ClipLibrary::Load(const std::string& path) {
    if (auto it = _clips.find(path); it != _clips.end()) return it->second;
    std::string full = ContentPath(path);
    std::string error;
    std::shared_ptr<AudioClip> clip = ReadFile(full, &error);
    if (!clip) {
        Debug::LogWarning("Could not load sound " + full + " (" + error + "); playing silence instead");
        clip = std::make_shared<AudioClip>();
        clip->name = path;
        clip->sampleRate = 44100;
        clip->channels = 1;
        clip->samples.assign(4410, 0.0f);  // 0.1 s: players still start and finish as usual
    }
    _clips[path] = clip;
    return clip;
}

}  // namespace puffkin
