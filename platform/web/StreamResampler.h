#pragma once
// Streaming sample-rate conversion for the browser microphone: the page captures at whatever rate
// its audio context runs (44100 or 48000 Hz, usually), the pitch loop wants 16000 Hz. A windowed
// sinc whose cutoff sits below the lower Nyquist frequency, so that hiss above 8 kHz does not fold
// down into the voice band.
#include <vector>

namespace puffkin {

class StreamResampler {
public:
    StreamResampler() = default;
    StreamResampler(int inputRate, int outputRate) { Reset(inputRate, outputRate); }
    // Forgets all history; a new stream at these rates.
    void Reset(int inputRate, int outputRate);
    // Converts the next count input samples; appends the outputs they complete to out.
    void Process(const float* in, int count, std::vector<float>& out);
    int inputRate() const { return _inRate; }
    int outputRate() const { return _outRate; }
    // Input samples the output lags behind (the filter's half width).
    int delaySamples() const { return _half; }

private:
    float Tap(double x) const;  // kernel value x input samples from the centre, from the table
    int _inRate = 0, _outRate = 0;
    bool _passThrough = true;
    double _step = 1;  // input samples per output sample
    double _next = 0;  // position of the next output in _history
    int _half = 0;     // taps on each side of the centre
    int _phases = 0;   // table entries per input sample
    std::vector<float> _table;
    std::vector<float> _history;
};

}  // namespace puffkin
