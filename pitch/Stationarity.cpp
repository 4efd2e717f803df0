/*
 * Scores, for each analysis frame, how much the signal around it is changing, which the tracker
 * uses to price a change of voicing. getStationarity places two windows agap samples apart, and
 * getSimilarity compares them by linear prediction: the current window's predictor is applied to
 * the earlier window's autocorrelation, and the growth in error becomes the score. Two pieces of
 * state link successive calls: mem and memPrev carry samples across block borders, and windStats
 * carries the last window's results. Blocks must therefore arrive in stream order, with isFirst
 * marking the start of a stream.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pitch/Kernels.h"
#include "pitch/RAPTPitchDetector.h"
#include "pitch/SignalUtils.h"

namespace puffkin {

namespace {
constexpr int kVec = RAPTPitchDetector::BIGSORD + 1;

float At(const std::vector<float>& v, long long i) {
    return (i >= 0 && i < static_cast<long long>(v.size())) ? v[static_cast<std::size_t>(i)] : 0.0f;
}
}  // namespace

// Returns statArray itself, so the values last only until the next call. After a larger earlier
// block the array can be longer than nframes; only its first nframes entries belong to this block.
std::vector<RAPTPitchDetector::Stat>& RAPTPitchDetector::getStationarity(const std::vector<float>& fdata, int fidx,
                                                                         int buff_size, int nframes, int frame_step,
                                                                         bool isFirst) {
    const int sw = par.stat_wsize();
    const int agap = par.agap();
    const int ind = par.ind();
    const int len = sw + agap;
    const int half = len / 2;
    if (static_cast<int>(statArray.size()) < nframes || isFirst) {
        statArray.assign(static_cast<std::size_t>(std::max(nframes, 0)), Stat{});
        mem.assign(static_cast<std::size_t>(len), 0.0f);
        memPrev.assign(static_cast<std::size_t>(half), 0.0f);
    }
    if (nframes <= 0) return statArray;

    // mem: the `half` samples before this block, then the block's first len - half samples.
    std::copy(memPrev.begin(), memPrev.end(), mem.begin());
    for (int i = 0; i < len - half; ++i) mem[static_cast<std::size_t>(half + i)] = At(fdata, i);

    // One coefficient per kilohertz plus two: 16000 Hz gives 18 and 44100 Hz gives 46. xlpc throws
    // if the order exceeds BIGSORD.
    const int order = std::min(100, static_cast<int>(par.freq() / 1000.0f + 2.0f));
    // Windows are only taken from inside the array, whatever block length a caller claims.
    const int end = static_cast<int>(
        std::min<long long>(static_cast<long long>(fidx) + buff_size, static_cast<long long>(fdata.size())));
    for (int i = 0; i < nframes; ++i) {
        const int dcur = ind + fidx + i * frame_step;
        const int dprev = dcur - agap;
        Stat& st = statArray[static_cast<std::size_t>(i)];
        if (dprev >= fidx && dcur >= fidx && dcur + sw <= end) {
            st = getSimilarity(order, sw, fdata, dprev, dcur, 0.4f, 30.0f, false);
        } else if (isFirst) {
            // The earlier window would start before the audio does, so the comparison is skipped;
            // with init set, the -1 is not used as an offset.
            if (dcur >= fidx && dprev < fidx && dcur + sw <= end)
                st = getSimilarity(order, sw, fdata, -1, dcur, 0.4f, 30.0f, true);
            else st.Set(0.020000001f, 0.0f, 1.0f);
        } else if (dprev < fidx && dcur + sw <= end) {
            // With fidx at 0, mem[half] is the block's first sample, so a window starting ind
            // samples into the block starts at ind + half here.
            st = getSimilarity(order, sw, mem, 0, ind + half, 0.4f, 30.0f, false);
            if (dcur + frame_step - agap < fidx) {
                const int shift = std::min(frame_step, len);
                // The next frame's earlier window also starts before the block. Sliding mem by one
                // step lets the same two offsets serve that frame.
                std::copy(mem.begin() + shift, mem.end(), mem.begin());
                for (int k = 0; k < shift; ++k)
                    mem[static_cast<std::size_t>(len - shift + k)] = At(fdata, static_cast<long long>(dcur) + sw + k);
            }
        }
    }

    // The next block starts nframes * frame_step samples after this one: keep the `half`
    // samples just before that point (from this block, or from the older history when the
    // advance is shorter than the history) for its frames that reach back before it.
    const long long S = static_cast<long long>(nframes) * frame_step;
    if (S >= half) {
        for (int t = 0; t < half; ++t) memPrev[static_cast<std::size_t>(t)] = At(fdata, fidx + S - half + t);
    } else {
        const int keep = half - static_cast<int>(S);
        // With half = 5 and S = 3, the last two old samples move to the front and the block's
        // first three follow them.
        std::copy(memPrev.begin() + S, memPrev.end(), memPrev.begin());
        for (int t = 0; t < static_cast<int>(S); ++t) memPrev[static_cast<std::size_t>(keep + t)] = At(fdata, fidx + t);
    }
    std::copy(memPrev.begin(), memPrev.end(), mem.begin());
    return statArray;
}

// Compares the windows at dprev and dcur, then leaves the current window's results in windStats
// for the next call. Both windows must lie inside data, since nothing below checks bounds.
RAPTPitchDetector::Stat RAPTPitchDetector::getSimilarity(int order, int size, const std::vector<float>& data, int dprev,
                                                         int dcur, float preemp, float stab, bool init) {
    const float rms = windEnergy(data.data(), dcur, size);
    std::vector<float> lpca = ArrayPool::Take(kVec);
    std::vector<float> ar = ArrayPool::Take(kVec);
    float err_cur = 0.0f;
    xlpc(order, stab, size - 1, data.data(), dcur, lpca.data(), ar.data(), err_cur, preemp);
    float rms_ratio = 1.0f;
    float stat;
    if (init) {
        const float itak = 10.0f;
        stat = 0.2f / itak;
    } else {
        float err_prev = 0.0f, rms_prev = 0.0f;
        std::vector<float> rho_prev;
        // A stored entry stands for the earlier window and saves a second analysis; dprev is read
        // only when windStats is empty.
        if (!windStats.empty()) {
            windStats.back().Get(err_prev, rms_prev, rho_prev);
            windStats.pop_back();
        } else {
            rho_prev = ArrayPool::Take(kVec);
            xlpc(order, stab, size - 1, data.data(), dprev, nullptr, rho_prev.data(), err_prev, preemp);
            rms_prev = windEnergy(data.data(), dprev, size);
        }
        std::vector<float> bv = ArrayPool::Take(kVec);
        float c = 0.0f;
        xaToaca(lpca.data(), bv.data(), c, order);
        const float itak = xitakura(order, bv.data(), c, rho_prev.data(), 1, err_prev);
        ArrayPool::PutBack(std::move(rho_prev));
        ArrayPool::PutBack(std::move(bv));
        // After a silent window the division is impossible, so a rise from silence counts as 2 and
        // continued silence as 1.
        if (rms_prev > 0.0f) rms_ratio = (rms + 0.001f) / rms_prev;
        else if (rms > 0.0f) rms_ratio = 2.0f;
        else rms_ratio = 1.0f;
        // The current predictor cannot beat the earlier window's own optimum, so itak is at least
        // 1 apart from rounding. Equal spectra give 0.2 / 0.2 = 1, and itak = 2.8 gives 0.1.
        stat = 0.2f / (itak - 0.8f);
    }
    ArrayPool::PutBack(std::move(lpca));
    windStats.emplace_back(err_cur, rms, std::move(ar));
    Stat s;
    s.Set(stat, rms, rms_ratio);
    return s;
}

// Root mean square of the window after a Hanning taper; size must be above zero.
float RAPTPitchDetector::windEnergy(const float* data, int didx, int size) {
    const float* w = Window::Hanning(size).data();
    const float* d = data + didx;
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        const float t = w[i] * d[i];
        sum += t * t;
    }
    return std::sqrt(sum / static_cast<float>(size));
}

// Tapers the window, takes its autocorrelation and solves for the predictor. Either output may be
// null when the caller has no use for it, in which case a pooled buffer takes its place; a
// non-null one needs room for lpc_ord values in lpca and lpc_ord + 1 in ar.
void RAPTPitchDetector::xlpc(int lpc_ord, float lpc_stabl, int wsize, const float* data, int didx, float* lpca,
                             float* ar, float& normerr, float preemp) {
    if (lpc_ord > BIGSORD || lpc_ord < 1 || wsize < 1 || data == nullptr)
        throw std::invalid_argument("xlpc invalid parameters");
    std::vector<float> dwind = ArrayPool::Take(wsize);
    Window::ApplyHanning(data, didx, dwind.data(), wsize, preemp);
    std::vector<float> rhoOwn, aOwn;
    float* rho = ar;
    float* a = lpca;
    if (rho == nullptr) {
        rhoOwn = ArrayPool::Take(kVec);
        rho = rhoOwn.data();
    }
    if (a == nullptr) {
        aOwn = ArrayPool::Take(kVec);
        a = aOwn.data();
    }
    xautoc(wsize, dwind.data(), lpc_ord, rho);
    ArrayPool::PutBack(std::move(dwind));
    if (lpc_stabl > 1.0f) {
        // Shrinking all lags but 0 acts like adding white noise lpc_stabl decibels below the
        // signal, which keeps the recursion well conditioned. For 30 the noise is 0.0316 and f is
        // about 0.969.
        const float f =
            static_cast<float>(1.0 / (1.0 + std::exp((static_cast<double>(lpc_stabl) / -20.0) * 2.302585092994046)));
        for (int i = 1; i <= lpc_ord; ++i) rho[i] *= f;
    }
    xdurbin(rho, a, lpc_ord, normerr);
    ArrayPool::PutBack(std::move(rhoOwn));
    ArrayPool::PutBack(std::move(aOwn));
}

void RAPTPitchDetector::xautoc(int wsize, const float* s, int p, float* r) {
    float e = 0.0f;
    for (int i = wsize - 1; i >= 0; --i) e += s[i] * s[i];
    r[0] = 1.0f;
    // Silence would divide by zero, so it gets the autocorrelation of white noise: 1, then zeros.
    // The predictor is then all zeros with error 1.
    if (e == 0.0f) {
        for (int j = 1; j <= p; ++j) r[j] = 0.0f;
        return;
    }
    const float inv = 1.0f / e;
    float sums[BIGSORD + 1];
    kernels::AutocorrLags(s, wsize, 1, p, sums);
    for (int j = 1; j <= p; ++j) r[j] = inv * sums[j - 1];
}

// Levinson-Durbin recursion: each round adds one coefficient and corrects the earlier ones. The
// predictor's leading 1 is implied, so a[0] belongs to lag 1. For r = 1, 0.5, 0 the first round
// gives a[0] = -0.5 and e = 0.75; the second gives a = -0.667, 0.333 and e = 0.667.
void RAPTPitchDetector::xdurbin(const float* r, float* a, int p, float& ex) {
    std::vector<float> kv = ArrayPool::Take(BIGSORD);
    std::vector<float> tmp = ArrayPool::Take(BIGSORD);
    float* k = kv.data();
    float* t = tmp.data();
    const float k0 = -r[1] / r[0];
    k[0] = k0;
    a[0] = k0;
    float e = r[0] * (1.0f - k0 * k0);
    for (int i = 1; i < p; ++i) {
        float s = 0.0f;
        for (int j = 0; j < i; ++j) s += a[j] * r[i - j];
        s = -s;
        const float ki = (s - r[i + 1]) / e;
        k[i] = ki;
        a[i] = ki;
        // The update reads the old coefficients in reverse order, so it needs a copy that is not
        // being overwritten.
        for (int j = 0; j <= i; ++j) t[j] = a[j];
        for (int j = 0; j < i; ++j) a[j] += ki * t[i - 1 - j];
        e = e * (1.0f - ki * ki);
    }
    ex = e;
    ArrayPool::PutBack(std::move(kv));
    ArrayPool::PutBack(std::move(tmp));
}

// Autocorrelates the predictor, its implied 1 included. Lag 0 goes to c, and the other lags are
// doubled because each stands for both signs. For a single coefficient of -0.5, c = 1.25 and b[0]
// = -1.
void RAPTPitchDetector::xaToaca(const float* a, float* b, float& c, int p) {
    if (p <= 0) {
        c = 1.0f;
        return;
    }
    float s = 1.0f;
    for (int i = 0; i < p; ++i) s += a[i] * a[i];
    c = s;
    for (int j = 1; j <= p; ++j) {
        float q = a[j - 1];
        for (int k = 0; k < p - j; ++k) q += a[k] * a[k + j];
        b[j - 1] = 2.0f * q;
    }
}

float RAPTPitchDetector::xitakura(int p, const float* b, float c, const float* r, int r_offset, float gain) {
    float s = c;
    for (int i = 0; i < p; ++i) s += r[r_offset + i] * b[i];
    return s / gain;
}

}  // namespace puffkin
