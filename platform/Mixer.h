#pragma once
// A software mixer of several voices. The main thread starts and changes voices; a backend's
// audio thread (or the headless clock) pulls mixed stereo frames with Render. Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Audio.h"

namespace puffkin {

class Mixer {
public:
    using VoiceId = std::uint32_t;  // 0 is never a voice

    explicit Mixer(int outputRate = 48000, int maxVoices = 32);

    // rate: playback speed, 1 = original pitch. Returns 0 when clip is empty.
    VoiceId Play(ClipPtr clip, float volume = 1.0f, float rate = 1.0f, bool loop = false);
    void Stop(VoiceId id);           // fades out over a few milliseconds, no click
    void StopAll();
    bool IsPlaying(VoiceId id) const;
    void SetVolume(VoiceId id, float volume);
    void SetRate(VoiceId id, float rate);
    void SetMasterVolume(float volume);

    // Mixes `frames` interleaved stereo frames into out (overwrites).
    void Render(float* out, int frames);
    int OutputRate() const { return _outputRate; }
    int ActiveVoices() const;

private:
    struct Voice;
    int _outputRate;
    mutable std::mutex _mutex;
    std::vector<Voice*> _voiceStore;
    std::vector<std::unique_ptr<Voice>> _voices;
    VoiceId _nextId = 1;
    float _master = 1.0f;
};

}  // namespace puffkin
