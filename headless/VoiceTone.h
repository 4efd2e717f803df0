#pragma once
// The sung vowel both simulated singers use: harmonics of f0 under an "ah" formant envelope,
// summed by a phase accumulator so the pitch can glide sample by sample.
#include <vector>

namespace puffkin::sim {

class VoiceTone {
public:
    explicit VoiceTone(int sampleRate) : _rate(sampleRate) {}
    // The next sample of the tone at `midi` (fractional), about -18 dB RMS at unit gain.
    double Next(double midi);

private:
    int _rate;
    double _phase = 0;
    std::vector<double> _harmonicGains;  // per harmonic, recomputed as the pitch moves
    double _gainMidi = -1000;
};

double MidiToHz(double midi);

}  // namespace puffkin::sim
