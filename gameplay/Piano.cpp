/*
 * Turns a MIDI number into sound by picking a recording, shifting its rate and handing the fade
 * and the final stop to tweens on this object. SetUp has to run first, since the choice relies on
 * sorted recordings with known pitches.
 */
#include "gameplay/Piano.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "levels/LevelSO.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/system/Log.h"

namespace puffkin {

void Piano::RemapReferences(const CloneMap& map) { map.Remap(_audioSource); }

void Piano::SetUp() {
    for (NoteSound& n : _noteSounds) n.midi = LevelSO::NoteMidi(n.note);
    std::stable_sort(_noteSounds.begin(), _noteSounds.end(),
                     [](const NoteSound& a, const NoteSound& b) { return a.midi < b.midi; });
}

// Walks up the sorted list while the distance shrinks and stops at the first recording that is no
// nearer. Halfway between two pitches the lower one stays: 61 between 60 and 62 takes 60.
const Piano::NoteSound* Piano::ChooseRecording(int midi) const {
    if (_noteSounds.empty()) return nullptr;
    const NoteSound* s = &_noteSounds[0];
    for (std::size_t i = 1; i < _noteSounds.size(); ++i) {
        const NoteSound& next = _noteSounds[i];
        // Widened so that extreme numbers cannot overflow the distance.
        if (std::llabs(std::int64_t(next.midi) - midi) < std::llabs(std::int64_t(s->midi) - midi)) s = &next;
        else break;
    }
    return s;
}

float Piano::RateFor(int midi, const NoteSound& s) {
    // Twelve semitones double the rate: 72 from a recording of 60 plays at 2.0, 48 at 0.5.
    return float(std::pow(2.0, (double(midi) - double(s.midi)) / 12.0));
}

void Piano::PlayMidi(int midi, float length) {
    const NoteSound* s = ChooseRecording(midi);
    if (!s) return;
    TweenManager& tweens = engine().Tweens();
    // The fade of the previous note must not touch this one.
    tweens.CancelAll(gameObject());
    if (_audioSource) {
        AudioSource* source = _audioSource;
        // The previous note may have been cut off in mid-fade, so the volume has to be restored.
        source->SetVolume(1);
        source->SetPitch(RateFor(midi, *s));
        source->clip = s->sound;
        source->Play();
        // The fade waits for the note's length, and a negative length counts as 0. Being tied to
        // the game object, it is cancelled by the next note before it can silence it.
        tweens.Value(&gameObject(), 1.0f, 0.0f, kFadeDuration, [source](float v) { source->SetVolume(v); })
            .SetEase(Ease::OutSine)
            .SetDelay(std::max(0.0f, length))
            .OnComplete([source] { source->Stop(); });
    }
    Debug::Log("Playing note: " + s->note);
}

}  // namespace puffkin
