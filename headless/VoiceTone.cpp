/*
 * Sums the harmonics of a pitch into one sample per call, with a running phase that carries over
 * between calls so that a glide makes no jump. The harmonic gains are kept too, and are rebuilt
 * only once the pitch has moved far enough.
 */
#include "headless/VoiceTone.h"

#include <algorithm>
#include <cmath>

namespace puffkin::sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double MidiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

double VoiceTone::Next(double midi) {
    const double f0 = MidiToHz(midi);
    // The start value of -1000 forces a build on the first call. Later moves of up to 0.1 semitone
    // reuse the gains.
    if (std::abs(midi - _gainMidi) > 0.1) {
        // Vowel "ah": three formants over a falling source spectrum.
        struct Formant {
            double f, bw, gain;
        };
        const Formant formants[] = {{750, 90, 1.0}, {1150, 110, 0.6}, {2800, 170, 0.25}};
        _harmonicGains.clear();
        double total = 0;
        // Stopping at 0.45 of the sample rate keeps the harmonics below the Nyquist limit.
        for (int k = 1; k * f0 < std::min(6000.0, 0.45 * _rate); ++k) {
            const double f = k * f0;
            double env = 0.08;
            for (const auto& fm : formants) env += fm.gain / std::sqrt(1 + std::pow((f - fm.f) / (fm.bw * 0.5), 2));
            const double g = env / std::pow(double(k), 0.8);
            _harmonicGains.push_back(g);
            total += g * g;
        }
        const double norm = total > 0 ? 0.12 / std::sqrt(total * 0.5) : 0;  // about -18 dB RMS
        for (double& g : _harmonicGains) g *= norm;
        _gainMidi = midi;
    }
    _phase += 2 * kPi * f0 / _rate;
    if (_phase > 2 * kPi) _phase -= 2 * kPi;
    // sin(k x) by the Chebyshev recurrence.
    const double c2 = 2 * std::cos(_phase);
    double s0 = 0, s1 = std::sin(_phase), sum = 0;
    for (double g : _harmonicGains) {
        sum += g * s1;
        const double s2 = c2 * s1 - s0;
        s0 = s1;
        s1 = s2;
    }
    return sum;
}

}  // namespace puffkin::sim
