#include "platform/ClipLibrary.h"

#include <sndfile.h>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace puffkin {

std::shared_ptr<AudioClip> ClipLibrary::ReadFile(const std::string& fullPath, std::string* error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(fullPath.c_str(), SFM_READ, &info);
    if (!f) {
        if (error) *error = sf_strerror(nullptr);
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = fullPath;
    clip->sampleRate = info.samplerate;
    std::vector<float> raw(std::size_t(info.frames) * std::size_t(std::max(1, info.channels)));
    sf_count_t got = sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    if (got < 0 || info.channels < 1 || info.samplerate <= 0) {
        if (error) *error = "unreadable audio data";
        return nullptr;
    }
    raw.resize(std::size_t(got) * std::size_t(info.channels));
    if (info.channels <= 2) {
        clip->channels = info.channels;
        clip->samples = std::move(raw);
    } else {  // more than stereo: mix down to mono
        clip->channels = 1;
        clip->samples.resize(std::size_t(got));
        for (sf_count_t i = 0; i < got; ++i) {
            float s = 0;
            for (int c = 0; c < info.channels; ++c) s += raw[std::size_t(i) * std::size_t(info.channels) + std::size_t(c)];
            clip->samples[std::size_t(i)] = s / float(info.channels);
        }
    }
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
