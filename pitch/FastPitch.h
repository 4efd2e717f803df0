#pragma once
// A quick estimate of the note being sung now, beside the tracker: every 15 ms it looks at the
// newest 32 ms of sound with a YIN-style difference function and names the period that repeats,
// with a confidence. The tracker stays the record of what was sung; this only answers sooner.
//
// Why this method: the cumulative-mean-normalised difference takes the first lag whose dip is
// deep enough, so it prefers the true period over its multiples (the tracker's octave-low errors
// at a note's start are exactly such multiples), and it needs only a window and a few periods, no
// path to settle. The search runs on a copy decimated to about 4 kHz and is refined at the full
// rate around the lag it found, which keeps it a small fraction of the tracker's work.
#include <cstdint>
#include <span>
#include <vector>

namespace puffkin {

struct FastReading {
    float hz = 0;                // 0 when nothing periodic was found or the sound is below the floor
    float confidence = 0;        // 0..1: correlation of the newest window with the one a period earlier
    float db = -100;             // level of the newest window, dB full scale
    std::int64_t endSample = 0;  // samples pushed when the window ended
};

class FastPitch {
public:
    static constexpr double kHopSeconds = 0.015;
    static constexpr double kWindowSeconds = 0.032;
    static constexpr float kMinHz = 55.0f, kMaxHz = 1100.0f;
    static constexpr float kFloorDb = -60.0f;
    // A reading at or above this confidence is one steering may act on.
    static constexpr float kConfident = 0.9f;

    explicit FastPitch(int sampleRate = 16000);

    // Appends samples (oldest first); makes a reading at every completed hop. Returns how many
    // were made; Reading() is the newest. Allocates nothing.
    int Push(std::span<const float> samples);
    const FastReading& Reading() const { return _reading; }
    // Samples still missing before the next reading.
    int SamplesToNextReading() const { return _hop - _sinceHop; }
    void Reset();

    int sampleRate() const { return _rate; }
    int hop() const { return _hop; }
    int window() const { return _window; }
    // Samples a reading looks back over: the window plus the longest period.
    int span() const { return _span; }

    // One reading of the newest span() samples of `history` (history.size() >= span()); the
    // scratch arrays are the object's own.
    FastReading Analyse(const float* newestSpan);

private:
    int _rate, _hop, _window, _minLag, _maxLag, _span;
    int _factor, _cWindow, _cMinLag, _cMaxLag, _cSpan;
    std::vector<float> _history;  // the newest _span samples, oldest first
    int _filled = 0;
    int _sinceHop = 0;
    std::int64_t _pushed = 0;
    std::vector<float> _coarse, _corr, _cmnd;
    std::vector<double> _prefix;
    FastReading _reading;
};

}  // namespace puffkin
