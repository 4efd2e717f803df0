#pragma once
// A software mixer of several voices. The game thread starts and changes voices; a backend's
// audio thread (or the headless clock, on the game thread) pulls mixed stereo frames with Render.
// One thread calls the game-side functions and one (the same or another) calls Render at a time.
//
// Render never locks, waits, allocates or frees, so the audio thread cannot stall behind the game.
// Each voice slot has a mailbox for its latest start (three buffers handed over by atomic exchange:
// a newer start replaces one not yet taken, as a new voice would have cut it before it sounded) and
// one atomic word each for stop, volume and rate. Nothing can fill up, so nothing waits or is lost.
// What the game reads back (which voices fell silent, which starts were taken) comes back through
// atomics. Clips are owned and released on the game thread only.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"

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
    void Stop(VoiceId id);  // fades out over a few milliseconds, no click
    void StopAll();
    // False once the voice has ended, was stopped (even while it still fades) or was stolen.
    bool IsPlaying(VoiceId id) const;
    void SetVolume(VoiceId id, float volume);
    void SetRate(VoiceId id, float rate);
    void SetMasterVolume(float volume);

    // Mixes `frames` interleaved stereo frames into out (overwrites). Never allocates or blocks.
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
    struct Slot;
    struct Start;
    struct Shared;

    // Game thread.
    void Stopping(std::size_t slot);
    void Post(std::size_t slot, const Start& start);
    bool Ended(std::size_t slot) const;
    std::size_t Find(VoiceId id) const;  // the slot of a voice not known to have ended, or none
    void DropTakenClips();
    // Audio side.
    void Take(std::size_t slot);
    void MixVoice(Voice& v, float* out, int frames);

    int _outputRate;
    int _maxVoices;
    int _fadeIn;
    int _fadeOut;

    // Twice maxVoices slots, allocated once: voices fading out after Stop or after being stolen do
    // not block new ones. Slot i is _slots[i] on the game side, _voices[i] on the audio side and
    // _shared[i] between them.
    std::vector<Slot> _slots;           // game thread only: ids, clips, start order
    std::vector<Voice> _voices;         // audio side only: positions, gains
    std::unique_ptr<Shared[]> _shared;  // atomics, written by one side each

    // Game thread only.
    VoiceId _nextId = 1;
    std::uint64_t _startSerial = 0;
    struct Retired;
    std::vector<Retired> _retired;  // clips of replaced voices, until a later start there is taken

    std::atomic<float> _master{1.0f};               // game to audio
    std::atomic<std::uint64_t> _renderedFrames{0};  // audio to game: the earliest stopped is the quietest

    float _masterNow = 1.0f;  // audio side: smoothed towards _master
};

}  // namespace puffkin
