#include "platform/web/StreamResampler.h"

#include <cmath>

namespace puffkin {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kZeroCrossings = 16;  // of the output-rate sinc on each side
constexpr int kPhases = 64;
}  // namespace

void StreamResampler::Reset(int inputRate, int outputRate) {
    _inRate = inputRate;
    _outRate = outputRate;
    _history.clear();
    _next = 0;
    _passThrough = inputRate <= 0 || outputRate <= 0 || inputRate == outputRate;
    if (_passThrough) {
        _half = 0;
        _table.clear();
        return;
    }
    _step = double(inputRate) / double(outputRate);
    // Cutoff as a fraction of the input rate: 0.45 of the lower rate leaves a transition band
    // below its Nyquist frequency.
    const double fc = 0.45 * std::min(inputRate, outputRate) / double(inputRate);
    _half = int(std::ceil(kZeroCrossings * std::max(1.0, _step)));
    _phases = kPhases;
    const int n = _half * _phases + 2;
    _table.assign(std::size_t(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        const double x = double(i) / _phases;  // input samples from the centre
        if (x > _half) break;
        const double arg = 2 * fc * x;
        const double sinc = x == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
        const double w = 0.42 + 0.5 * std::cos(kPi * x / _half) + 0.08 * std::cos(2 * kPi * x / _half);  // Blackman
        _table[std::size_t(i)] = float(2 * fc * sinc * w);
    }
}

float StreamResampler::Tap(double x) const {
    const double a = std::fabs(x) * _phases;
    const std::size_t i = std::size_t(a);
    if (i + 1 >= _table.size()) return 0.0f;
    const float f = float(a - double(i));
    return _table[i] + (_table[i + 1] - _table[i]) * f;
}

void StreamResampler::Process(const float* in, int count, std::vector<float>& out) {
    if (count <= 0) return;
    if (_passThrough) {
        out.insert(out.end(), in, in + count);
        return;
    }
    if (_history.empty()) {
        // Start as if silence preceded the stream, so the first output is at input time 0.
        _history.assign(std::size_t(_half), 0.0f);
        _next = _half;
    }
    _history.insert(_history.end(), in, in + count);
    const double last = double(_history.size()) - 1;
    while (_next + _half <= last) {
        const int centre = int(std::floor(_next));
        const double frac = _next - centre;
        double sum = 0;
        for (int k = -_half + 1; k <= _half; ++k) sum += double(_history[std::size_t(centre + k)]) * Tap(k - frac);
        out.push_back(float(sum));
        _next += _step;
    }
    // Keep only what the next outputs still reach.
    const int keepFrom = int(std::floor(_next)) - _half;
    if (keepFrom > 0) {
        _history.erase(_history.begin(), _history.begin() + keepFrom);
        _next -= keepFrom;
    }
}

}  // namespace puffkin
