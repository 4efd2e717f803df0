/*
 * Loads sounds into memory, keeps them by path, and puts short silence in place of those that
 * cannot be read. ReadFile picks the decoder from the file's first bytes, and Load caches whatever
 * results. For a missing file in a folder expected later, Load stores one silent clip in both
 * _clips and _waiting; Arrived then overwrites that shared object, so pointers handed out earlier
 * gain the real sound.
 */
#include "platform/audio/ClipLibrary.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio/AudioFile.h"
#include "platform/system/Log.h"
#include "platform/system/Paths.h"

namespace puffkin {
namespace {

// Goes by content, not by file extension. A file that is missing or shorter than four bytes counts
// as not Ogg, which leaves the error message to the other reader.
bool IsOgg(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[4] = {};
    const bool ogg = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    std::fclose(f);
    return ogg;
}

// Ogg Vorbis through the reference decoder: the same code on the desktop and in the browser,
// whose libsndfile has no codecs.
std::shared_ptr<AudioClip> ReadVorbis(const std::string& path, std::string* error) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        if (error) *error = "not a readable Ogg Vorbis file";
        return nullptr;
    }
    const vorbis_info* vi = ov_info(&vf, -1);
    if (!vi || vi->channels < 1 || vi->rate <= 0) {
        ov_clear(&vf);
        if (error) *error = "Ogg Vorbis file without a usable stream";
        return nullptr;
    }
    // Mono and stereo stay as they are; more channels mix down to mono, as for the other formats.
    const int channels = vi->channels <= 2 ? vi->channels : 1;
    auto clip = std::make_shared<AudioClip>();
    clip->name = path;
    clip->sampleRate = int(vi->rate);
    clip->channels = channels;
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // The total is negative when the stream cannot be sought; the vector then simply grows as
    // samples arrive.
    if (total > 0) clip->samples.reserve(std::size_t(total) * std::size_t(channels));
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long got = ov_read_float(&vf, &pcm, 4096, &section);
        if (got == 0) break;
        if (got == OV_HOLE) continue;  // a gap in the stream: the rest still plays
        if (got < 0) {
            ov_clear(&vf);
            if (error) *error = "damaged Ogg Vorbis data";
            return nullptr;
        }
        // A chained stream may change its layout from one part to the next.
        const vorbis_info* part = ov_info(&vf, section);
        // The clip keeps the channel count of the stream's start, so a part with another layout is
        // averaged and the average written to each clip channel. In a stereo clip, a mono part's
        // sample 0.5 becomes 0.5, 0.5. The decoder gives one array per channel, while the clip is
        // interleaved.
        const int in = part ? part->channels : vi->channels;
        for (long i = 0; i < got; ++i) {
            if (in == channels) {
                for (int c = 0; c < in; ++c) clip->samples.push_back(pcm[c][i]);
                continue;
            }
            float mix = 0;
            for (int c = 0; c < in; ++c) mix += pcm[c][i];
            mix /= float(std::max(1, in));
            for (int c = 0; c < channels; ++c) clip->samples.push_back(mix);
        }
    }
    ov_clear(&vf);
    return clip;
}

}  // namespace

std::shared_ptr<AudioClip> ClipLibrary::ReadFile(const std::string& fullPath, std::string* error) {
    if (IsOgg(fullPath)) return ReadVorbis(fullPath, error);
#ifdef __EMSCRIPTEN__
    // Every sound the page carries is Ogg Vorbis; leaving out the other formats' reader (libsndfile)
    // takes a tenth off the program a first visit downloads.
    if (error) *error = "not Ogg Vorbis, the only sound format the browser game reads";
    return nullptr;
#else
    auto clip = std::make_shared<AudioClip>();
    clip->name = fullPath;
    AudioFileFormat format;
    std::string why;
    // ReadAudioBlocks fills in format before its first callback, so the channel count is already
    // valid inside the lambda. Up to two channels are copied unchanged.
    const bool ok = ReadAudioBlocks(
        fullPath, format,
        [&](const float* frames, std::size_t count) {
            if (format.channels <= 2) {
                clip->samples.insert(clip->samples.end(), frames, frames + count * std::size_t(format.channels));
                return true;
            }
            for (std::size_t i = 0; i < count; ++i) {  // more than stereo: mix down to mono
                float s = 0;
                for (int c = 0; c < format.channels; ++c)
                    s += frames[i * std::size_t(format.channels) + std::size_t(c)];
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
    clip->channels = format.channels <= 2 ? format.channels : 1;
    return clip;
#endif
}

namespace {

std::shared_ptr<AudioClip> Silence(const std::string& path) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = path;
    clip->sampleRate = 44100;
    clip->channels = 1;
    clip->samples.assign(4410, 0.0f);  // 0.1 s: players still start and finish as usual
    return clip;
}

// Compares characters only: "piano/" covers "piano/a.ogg", a path shorter than the folder never
// matches, and an empty folder matches every path.
bool Under(const std::string& path, const std::string& folder) { return path.compare(0, folder.size(), folder) == 0; }

bool Exists(const std::string& full) {
    std::FILE* f = std::fopen(full.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

void ReportUnreadable(const std::string& full, const std::string& error) {
    Debug::LogWarning("Could not load sound " + full + " (" + error + "); playing silence instead");
}

}  // namespace

ClipPtr ClipLibrary::Load(const std::string& path) {
    if (auto it = _clips.find(path); it != _clips.end()) return it->second;
    std::string full = ContentPath(path);
    const bool later = std::any_of(_later.begin(), _later.end(), [&](const auto& f) { return Under(path, f); });
    std::shared_ptr<AudioClip> clip;
    // An expected file that is already there is read normally, and reported if it is unreadable;
    // only a missing one waits in silence.
    if (later && !Exists(full)) {
        clip = Silence(path);
        // _waiting keeps a pointer to the modifiable clip, because _clips and the callers hold it
        // as const.
        _waiting[path] = clip;
    } else if (std::string error; !(clip = ReadFile(full, &error))) {
        ReportUnreadable(full, error);
        clip = Silence(path);
    }
    // Silence is cached like a real sound, so a bad file is tried and reported once, not on every
    // Load.
    _clips[path] = clip;
    return clip;
}

int ClipLibrary::Arrived(const std::string& folder) {
    int waiting = 0;
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        const std::string full = ContentPath(it->first);
        if (!Under(it->first, folder) || !Exists(full)) {
            // Adds 1 for a clip of this folder that is still missing and 0 for one of another
            // folder. With three waiting here and one file present, the result is 2.
            waiting += Under(it->first, folder);
            ++it;
            continue;
        }
        std::string error;
        // Assigns into the existing object instead of replacing the pointer; a new clip would not
        // reach those who already hold the silent one.
        if (std::shared_ptr<AudioClip> read = ReadFile(full, &error)) *it->second = std::move(*read);
        else ReportUnreadable(full, error);
        // Removed even when the read failed, so a file gets one attempt: it has to be complete by
        // the time it can be opened.
        it = _waiting.erase(it);
    }
    return waiting;
}

}  // namespace puffkin
