/*
 * Keeps at most one mixer voice per source and forwards volume, pitch and stop to it by id, where
 * 0 means none. An id may outlive its sound, since the mixer ignores ids whose voice has ended.
 */
#include "platform/engine/AudioSource.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace puffkin {

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

// The value is kept even with nothing sounding, so the next Play starts with it.
void AudioSource::SetVolume(float v) {
    _volume = v;
    if (_playing.voice && attached()) gameObject().scene().GetMixer().SetVolume(_playing.voice, v);
}

void AudioSource::SetPitch(float p) {
    _pitch = p;
    if (_playing.voice && attached()) gameObject().scene().GetMixer().SetRate(_playing.voice, p);
}

void AudioSource::Play() {
    if (!attached() || gameObject().isTemplate()) return;
    Mixer& m = gameObject().scene().GetMixer();
    if (_playing.voice) m.Stop(_playing.voice);  // one sound at a time
    _playing.voice = clip ? m.Play(clip, _volume, _pitch, loop) : 0;
}

// The id is cleared even when detached, so later calls skip the mixer.
void AudioSource::Stop() {
    if (_playing.voice && attached()) gameObject().scene().GetMixer().Stop(_playing.voice);
    _playing.voice = 0;
}

bool AudioSource::IsPlaying() const {
    return _playing.voice && attached() && gameObject().scene().GetMixer().IsPlaying(_playing.voice);
}

}  // namespace puffkin
