#pragma once
// A sampled piano with one voice: plays any MIDI note from the nearest recording at a shifted
// playback rate, for a given time, then fades it out over a tenth of a second.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/engine/Component.h"

namespace puffkin {

class AudioSource;

class Piano : public ComponentOf<Piano> {
public:
    struct NoteSound {
        std::string note;  // the recorded pitch, e.g. "C4"
        ClipPtr sound;
        std::int32_t midi = -1;  // from note, at set-up
    };

    static constexpr double kFadeDuration = 0.1;

    AudioSource* _audioSource = nullptr;
    std::vector<NoteSound> _noteSounds;  // ascending by midi after set-up

    void PlayMidi(int midi, float length);
    // The recording PlayMidi uses for midi (nullptr without recordings) and its playback rate.
    const NoteSound* ChooseRecording(int midi) const;
    static float RateFor(int midi, const NoteSound& s);

    // Reads the note names and sorts the recordings; runs by itself on start.
    void SetUp();

    void Start() override { SetUp(); }
    void RemapReferences(const CloneMap& map) override;
};

}  // namespace puffkin
