#include "pitch/Params.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pitch/Downsample.h"

namespace puffkin {

namespace {

[[noreturn]] void Invalid() { throw std::invalid_argument("Invalid parameters"); }

// Float-to-int conversions of values that are out of range (a zero or absurd rate, a NaN
// setting) would be undefined; they are reported like any other inconsistent setting.
int Checked(double v) {
    if (!(v > -2147483648.0 && v < 2147483648.0)) Invalid();
    return static_cast<int>(v);
}
int Rounded(float v) { return Checked(std::nearbyint(v)); }  // ties to even
int Truncated(float v) { return Checked(std::trunc(v)); }

}  // namespace

Params::Params() : Params(16000.0f, 50.0f, 800.0f) {}

Params::Params(float minf0, float maxf0) : Params(16000.0f, minf0, maxf0) {}

Params::Params(float sampleRate, float minf0, float maxf0) : _freq(sampleRate), _maxf0(maxf0), _minf0(minf0) {
    RecalculateParams();
}

void Params::RecalculateParams() {
    _step = Rounded(_framestep * _freq);
    _size = Rounded(_winddur * _freq);
    _freqwt = _freqweight / (static_cast<double>(_step) / static_cast<double>(_freq));
    _start = Rounded(_freq / _maxf0);
    _stop = Rounded(_freq / _minf0);
    _lagwt = _lagweight / static_cast<float>(_stop);
    _nlags = _stop - _start + 1;
    _ncomp = _size + _stop + 1;
    _statwsize = Truncated(_freq * STAT_WSIZE);
    _agap = Truncated(_freq * STAT_AINT);
    _ind = (_agap - _statwsize) / 2;
    _pad = std::max(_statwsize + _ind, _ncomp) + (Truncated(_freq * Downsample::filterLength) + 1) / 2;
    const int R = Truncated(READ_SIZE * _freq);
    if (_step < 1) Invalid();  // the frame count below divides by it
    if (_ncomp >= _step) _nframes = (R - _ncomp) / _step + 1;
    else _nframes = R / _step;
    const long long sd = static_cast<long long>(_nframes) * _step;
    const long long bs = sd + _pad;
    if (sd > 2147483647LL || bs > 2147483647LL) Invalid();
    _sdstep = static_cast<int>(sd);
    _buffsize = static_cast<int>(bs);
    if (_sdstep < 1 || _buffsize <= 0) Invalid();
    // Lag ranges that are empty or start at a negative lag cannot be searched.
    if (_nlags < 1 || _start < 0 || _size < 1) Invalid();
}

}  // namespace puffkin
