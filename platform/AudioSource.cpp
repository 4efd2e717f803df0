/*
 * Plays one clip at a time through the engine's mixer, keeping the voice id that later volume,
 * pitch and stop calls act on; an id of 0 means there is no voice to touch.
 */
#include "platform/AudioSource.h"

#include "platform/Engine.h"

namespace puffkin {

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::SetVolume(float v) {
    _volume = v;
    if (_voice && attached()) engine().GetMixer().SetVolume(_voice, v);
}

void AudioSource::SetPitch(float p) {
    _pitch = p;
    if (_voice && attached()) engine().GetMixer().SetRate(_voice, p);
}

void AudioSource::Play() {
    if (!attached() || gameObject().isTemplate()) return;
    Mixer& m = engine().GetMixer();
    if (_voice) m.Stop(_voice);  // one sound at a time
    // Without a clip the id becomes 0, so later calls skip the mixer.
    _voice = clip ? m.Play(clip, _volume, _pitch, loop) : 0;
}

void AudioSource::Stop() {
    if (_voice && attached()) engine().GetMixer().Stop(_voice);
    _voice = 0;
}

bool AudioSource::IsPlaying() const { return _voice && attached() && engine().GetMixer().IsPlaying(_voice); }

}  // namespace puffkin
