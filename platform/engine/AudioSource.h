#pragma once
// Plays one clip at a time on the engine's mixer: a new Play cuts the sound still playing.
// Stops when its object is disabled or destroyed.
#include "platform/audio/Audio.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class AudioSource : public ComponentOf<AudioSource> {
public:
    ClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return _volume; }
    void SetVolume(float v);  // also changes the sound playing
    float pitch() const { return _pitch; }
    void SetPitch(float p);  // playback rate, 1 = original
    void Play();
    void Stop();
    bool IsPlaying() const;

    void Awake() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

private:
    float _volume = 1;
    float _pitch = 1;
    struct Playing {
        Mixer::VoiceId voice = 0;
    };
    FreshOnCopy<Playing> _playing;  // a copy starts silent
};

}  // namespace puffkin
