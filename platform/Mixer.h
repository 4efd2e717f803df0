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
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // rate: playback speed, 1 = original pitch. Returns 0 when clip is empty.
    // With maxVoices voices already sounding, the oldest one is faded out to make room.
    VoiceId Play(ClipPtr clip, float volume = 1.0f, float rate = 1.0f, bool loop = false);
    void Stop(VoiceId id);           // fades out over a few milliseconds, no click
    void StopAll();
    // False once the voice has ended, was stopped (even while it still fades) or was stolen.
    bool IsPlaying(VoiceId id) const;
    void SetVolume(VoiceId id, float volume);
    void SetRate(VoiceId id, float rate);
    void SetMasterVolume(float volume);

    // Mixes `frames` interleaved stereo frames into out (overwrites). Never allocates.
    void Render(float* out, int frames);
    int OutputRate() const { return _outputRate; }
    // Voices still making sound, including those fading out.
    int ActiveVoices() const;
    int MaxVoices() const { return _maxVoices; }

    // Length of the fades at start and stop, in output frames.
    int FadeInFrames() const { return _fadeIn; }
    int FadeOutFrames() const { return _fadeOut; }

private:
    struct Voice;
    Voice* FindLocked(VoiceId id);
    const Voice* FindLocked(VoiceId id) const;
    void MixVoice(Voice& v, float* out, int frames);

    int _outputRate;
    int _maxVoices;
    int _fadeIn;
    int _fadeOut;
    mutable std::mutex _mutex;
    // Fixed pool allocated once, so Render never allocates. Twice maxVoices slots: voices fading
    // out after Stop or after being stolen do not block new ones. A finished voice keeps its clip
    // until the main thread reuses the slot, so the audio thread never frees memory either.
    std::vector<Voice> _voices;
    VoiceId _nextId = 1;
    std::uint64_t _startCounter = 0;
    float _master = 1.0f;
    float _masterNow = 1.0f;  // smoothed towards _master on the audio thread
};

}  // namespace puffkin
