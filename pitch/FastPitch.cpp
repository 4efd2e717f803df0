#include "pitch/FastPitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pitch/Kernels.h"

namespace puffkin {

namespace {
// Below this the cumulative-mean-normalised difference counts as a clear dip (YIN's usual 0.1-0.15).
constexpr float kDipThreshold = 0.15f;
constexpr int kCoarseRate = 4000;
}  // namespace

FastPitch::FastPitch(int sampleRate) : _rate(std::max(1000, sampleRate)) {
    _hop = std::max(1, int(std::lround(_rate * kHopSeconds)));
    _window = std::max(8, int(std::lround(_rate * kWindowSeconds)));
    _minLag = std::max(2, int(std::floor(float(_rate) / kMaxHz)));
    _maxLag = int(std::ceil(float(_rate) / kMinHz));
    _span = _window + _maxLag + 2;
    _factor = std::max(1, int(std::lround(double(_rate) / kCoarseRate)));
    _cWindow = std::max(8, _window / _factor);
    _cMinLag = std::max(1, _minLag / _factor);
    _cMaxLag = std::min(_maxLag / _factor + 1, (_span - 2 * _factor) / _factor - _cWindow);
    _cSpan = _cWindow + _cMaxLag + 1;
    _history.assign(std::size_t(_span), 0.0f);
    _coarse.assign(std::size_t(_cSpan), 0.0f);
    _corr.assign(std::size_t(std::max(_cMaxLag, 2 * _factor + 2) + 1), 0.0f);
    _cmnd.assign(std::size_t(_cMaxLag + 1), 0.0f);
    _prefix.assign(std::size_t(std::max(_span, _cSpan) + 1), 0.0);
}

void FastPitch::Reset() {
    std::fill(_history.begin(), _history.end(), 0.0f);
    _filled = 0;
    _sinceHop = 0;
    _pushed = 0;
    _reading = FastReading{};
}

int FastPitch::Push(std::span<const float> samples) {
    int made = 0;
    std::size_t i = 0;
    while (i < samples.size()) {
        const std::size_t n = std::min<std::size_t>(samples.size() - i, std::size_t(_hop - _sinceHop));
        const std::size_t keep = _history.size() - n;
        std::memmove(_history.data(), _history.data() + n, keep * sizeof(float));
        std::memcpy(_history.data() + keep, samples.data() + i, n * sizeof(float));
        i += n;
        _pushed += std::int64_t(n);
        _filled = std::min(_span, _filled + int(n));
        _sinceHop += int(n);
        if (_sinceHop == _hop) {
            _sinceHop = 0;
            if (_filled >= _span) {
                _reading = Analyse(_history.data());
            } else {
                _reading = FastReading{};
            }
            _reading.endSample = _pushed;
            ++made;
        }
    }
    return made;
}

FastReading FastPitch::Analyse(const float* x) {
    FastReading r;
    const int N = _span;
    const float* seg = x + (N - _window);
    double energy = 0;
    for (int m = 0; m < _window; ++m) energy += double(seg[m]) * seg[m];
    if (!(energy > 0) || !std::isfinite(energy)) return r;
    r.db = float(10.0 * std::log10(energy / _window));
    if (r.db < kFloorDb) return r;

    // Coarse copy: a triangle of 2 * factor - 1 taps (two boxes), one output per factor samples,
    // ending at the newest sample.
    const int f = _factor;
    const int taps = 2 * f - 1;
    const float norm = 1.0f / float(f * f);
    for (int k = 0; k < _cSpan; ++k) {
        const int end = N - 1 - (_cSpan - 1 - k) * f;  // newest input of this output
        float s = 0;
        for (int j = 0; j < taps; ++j) {
            const int idx = end - j;
            const float w = float(j < f ? j + 1 : taps - j);
            s += idx >= 0 ? w * x[idx] : 0.0f;
        }
        _coarse[std::size_t(k)] = s * norm;
    }

    // d(tau) = E(newest window) + E(window tau earlier) - 2 r(tau), the window ending at the newest sample.
    const float* c = _coarse.data();
    const int cw = _cWindow, cl = _cMaxLag;
    const float* cseg = c + (_cSpan - cw);
    const float* y0 = c + (_cSpan - cw - cl);
    kernels::CorrelateLags(cseg, y0, cw, cl + 1, _corr.data(), long(cw + cl));
    _prefix[0] = 0;
    for (int k = 0; k < _cSpan; ++k) _prefix[std::size_t(k) + 1] = _prefix[std::size_t(k)] + double(c[k]) * c[k];
    auto cEnergy = [&](int tau) {
        const int from = _cSpan - cw - tau;
        return _prefix[std::size_t(from + cw)] - _prefix[std::size_t(from)];
    };
    const double e0 = cEnergy(0);
    double running = 0;
    _cmnd[0] = 1;
    for (int tau = 1; tau <= cl; ++tau) {
        const double d = std::max(0.0, e0 + cEnergy(tau) - 2.0 * _corr[std::size_t(cl - tau)]);
        running += d;
        _cmnd[std::size_t(tau)] = running > 0 ? float(d * tau / running) : 1.0f;
    }
    int best = -1;
    for (int tau = std::max(1, _cMinLag); tau <= cl; ++tau) {
        if (_cmnd[std::size_t(tau)] < kDipThreshold) {
            while (tau + 1 <= cl && _cmnd[std::size_t(tau) + 1] < _cmnd[std::size_t(tau)]) ++tau;
            best = tau;
            break;
        }
    }
    if (best < 0) {
        best = std::max(1, _cMinLag);
        for (int tau = best; tau <= cl; ++tau)
            if (_cmnd[std::size_t(tau)] < _cmnd[std::size_t(best)]) best = tau;
    }

    // Refined at the full rate around the coarse lag: the normalised difference
    // d(tau) / (E0 + Etau), lowest of the lags in reach, with a parabola through its neighbours.
    _prefix[0] = 0;
    for (int k = 0; k < N; ++k) _prefix[std::size_t(k) + 1] = _prefix[std::size_t(k)] + double(x[k]) * x[k];
    auto fEnergy = [&](int tau) {
        const int from = N - _window - tau;
        return _prefix[std::size_t(from + _window)] - _prefix[std::size_t(from)];
    };
    const double f0 = fEnergy(0);
    struct Found {
        double nd = 2, lag = 0;
    };
    auto refine = [&](int centre, int reach) {
        Found found;
        const int lo = std::max(_minLag - 1, centre - reach), hi = std::min(_maxLag + 1, centre + reach);
        if (hi - lo < 2) return found;
        const float* y = x + (N - _window - hi);
        kernels::CorrelateLags(seg, y, _window, hi - lo + 1, _corr.data(), long(_window + hi));
        auto nd = [&](int tau) {
            const double den = f0 + fEnergy(tau);
            return den > 0 ? std::max(0.0, (den - 2.0 * _corr[std::size_t(hi - tau)]) / den) : 1.0;
        };
        int tau = std::max(lo + 1, _minLag);
        found.nd = nd(tau);
        for (int t = tau + 1; t <= std::min(hi - 1, _maxLag); ++t) {
            const double v = nd(t);
            if (v < found.nd) {
                found.nd = v;
                tau = t;
            }
        }
        found.lag = tau;
        const double a = nd(tau - 1), cc = nd(tau + 1);
        const double curve = a - 2 * found.nd + cc;
        if (curve > 0) found.lag += std::clamp(0.5 * (a - cc) / curve, -0.5, 0.5);
        return found;
    };
    Found chosen = refine(best * f, f);
    // The coarse copy blurs the highest notes, whose dip can then first show at twice the
    // period; a period repeats as well at its half as at itself only when the half is the period.
    // Only periods shorter than 8 coarse samples (above 500 Hz) are blurred so; longer ones the
    // coarse search itself tried first.
    for (int div : {2, 3}) {
        const int centre = int(std::lround(chosen.lag / div));
        if (centre < _minLag || centre > 8 * f) break;
        const Found shorter = refine(centre, f / div + 1);
        if (shorter.nd <= std::max(chosen.nd + 0.05, 0.1)) {
            chosen = shorter;
            break;
        }
    }
    const double bestNd = chosen.nd, lag = chosen.lag;
    const float confidence = float(std::clamp(1.0 - bestNd, 0.0, 1.0));
    if (!std::isfinite(lag) || lag <= 0 || !std::isfinite(confidence)) return r;
    r.hz = float(_rate / lag);
    r.confidence = confidence;
    return r;
}

}  // namespace puffkin
