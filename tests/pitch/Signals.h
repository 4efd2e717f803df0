#pragma once
// Test and benchmark signals: steady harmonic tones and a voice-like melody with vibrato and
// pauses. Deterministic on every platform (own generator, no std distributions).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace puffkin::testsignals {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : s(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    std::uint32_t Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(s >> 33);
    }
    double Uniform(double a, double b) { return a + (b - a) * (Next() / 2147483648.0); }

private:
    std::uint64_t s;
};

// Harmonic tone: partials 1..harmonics with amplitudes 1/k, scaled to peak `amplitude`.
inline std::vector<float> Tone(double hz, double seconds, double rate, double amplitude = 0.5, int harmonics = 5) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    double norm = 0;
    for (int k = 1; k <= harmonics; ++k) norm += 1.0 / k;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate, v = 0;
        for (int k = 1; k <= harmonics; ++k)
            if (hz * k < rate / 2) v += std::sin(2 * M_PI * hz * k * t) / k;
        out[i] = static_cast<float>(amplitude * v / norm);
    }
    return out;
}

inline double MidiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A sung melody: notes of 0.25-0.8 s between MIDI 45 and 72 with 5.5 Hz vibrato, attack and
// release ramps, a glottal-like harmonic spectrum, breath noise, and pauses between phrases.
inline std::vector<float> VoiceLike(double seconds, double rate, std::uint64_t seed = 7) {
    Rng rng(seed);
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    std::size_t i = 0;
    double phase = 0;
    while (i < out.size()) {
        const bool pause = rng.Uniform(0, 1) < 0.25;
        const std::size_t len = static_cast<std::size_t>(rng.Uniform(pause ? 0.1 : 0.25, pause ? 0.35 : 0.8) * rate);
        const double midi = 45 + static_cast<int>(rng.Uniform(0, 27));
        const double amp = rng.Uniform(0.1, 0.6);
        for (std::size_t n = 0; n < len && i < out.size(); ++n, ++i) {
            const double t = static_cast<double>(n) / rate;
            const double noise = rng.Uniform(-1, 1) * 0.002;
            if (pause) {
                out[i] = static_cast<float>(noise);
                continue;
            }
            const double f = MidiHz(midi + 0.3 * std::sin(2 * M_PI * 5.5 * t));
            phase += 2 * M_PI * f / rate;
            double v = 0;
            for (int k = 1; k <= 8; ++k)
                if (f * k < rate / 2) v += std::sin(k * phase) / (k * std::sqrt(static_cast<double>(k)));
            const double ramp = std::min({1.0, t / 0.03, (static_cast<double>(len - n) / rate) / 0.05});
            out[i] = static_cast<float>(amp * ramp * v * 0.5 + noise);
        }
    }
    return out;
}

}  // namespace puffkin::testsignals
