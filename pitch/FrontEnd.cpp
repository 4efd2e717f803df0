/*
 * Turns a stretch of a circular sample buffer into blocks for the dynamic programming tracker and
 * collects the F0 values it settles. getPitch sets the rate, checks the stretch, prepares the
 * tracker, then has loadData fill a pooled block and dpF0 analyse it, block after block. The flag
 * first tells whether a stream is under way, and streamShape holds the settings that stream began
 * with. A streaming caller passes the returned end as the next start, since samples from there on
 * are still needed.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pitch/RAPTPitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/SignalUtils.h"
#include "platform/system/Log.h"

namespace puffkin {

using Ext = RAPTPitchDetectorExtensions;

RAPTPitchDetector::RAPTPitchDetector() : par(16000.0f, 50.0f, 800.0f) {}
RAPTPitchDetector::RAPTPitchDetector(float minF0, float maxF0) : par(16000.0f, minF0, maxF0) {}
RAPTPitchDetector::RAPTPitchDetector(float freq, float minF0, float maxF0) : par(freq, minF0, maxF0) {}

// Truncates two frame steps plus one window at the default settings: 0.04125 s, about 660 samples
// at 16000 Hz. A NaN or huge rate fails the first test and yields the largest int; a zero or
// negative rate yields 0.
int RAPTPitchDetector::RequiredSampleCount(float sampleRate) {
    const Params defaults;
    const float n = (2.0f * defaults.frame_step() + defaults.wind_dur()) * sampleRate;
    if (!(n < 2147483648.0f)) return 2147483647;
    if (!(n > 0.0f)) return 0;
    return static_cast<int>(n);
}

// Copies circularly in contiguous runs, at most fdata.size() samples, and adds their squares to
// sum without resetting it. The squares use the unscaled input, so sum does not depend on
// InputScale.
void RAPTPitchDetector::loadData(const std::vector<float>& wav, int start, std::vector<float>& fdata, int pos,
                                 long long nsamples, float& sum) {
    const long long L = static_cast<long long>(wav.size());
    nsamples = std::min<long long>(nsamples, static_cast<long long>(fdata.size()));
    long long written = 0;
    if (L > 0 && nsamples > 0) {
        // The second modulo keeps the index in range for a negative start. With L = 16000, 15900 +
        // 2880 wraps to 2780, and -100 becomes 15900.
        long long p = ((static_cast<long long>(start) + pos) % L + L) % L;
        while (written < nsamples) {
            const long long run = std::min(nsamples - written, L - p);
            const float* src = wav.data() + p;
            float* dst = fdata.data() + written;
            for (long long i = 0; i < run; ++i) {
                const float x = src[i];
                dst[i] = x * static_cast<float>(InputScale);
                sum += x * x;
            }
            written += run;
            p = 0;
        }
    }
    // Every element past the loaded samples is cleared, so nothing from the pooled array's earlier
    // use reaches the analysis.
    std::fill(fdata.begin() + std::max<long long>(written, 0), fdata.end(), 0.0f);
}

// Each rho belongs to the pool, so it is moved back before its entry is destroyed.
void RAPTPitchDetector::ReleaseWindowStats() {
    while (!windStats.empty()) {
        ArrayPool::PutBack(std::move(windStats.back().rho));
        windStats.pop_back();
    }
}

// Costs and weights are left out, so changing them does not restart a stream; the F0 limits count
// through nlags and nframes.
RAPTPitchDetector::Shape RAPTPitchDetector::CurrentShape() const {
    Shape s;
    s.freq = par.freq();
    s.nlags = par.nlags();
    s.n_cands = par.n_cands;
    s.step = par.step();
    s.statLen = par.stat_wsize() + par.agap();
    s.nframes = par.nframes();
    return s;
}

std::vector<float> RAPTPitchDetector::getPitch(const std::vector<float>& wav, int start, int& end, float& db,
                                               float sampleRate, bool streaming, bool last) {
    std::vector<float> result;
    getPitch(wav, start, end, db, sampleRate, streaming, last, result);
    return result;
}

std::vector<float> RAPTPitchDetector::getPitch(const std::vector<float>& wav, float& db, float sampleRate) {
    int end = static_cast<int>(wav.size());
    return getPitch(wav, 0, end, db, sampleRate, false, false);
}

void RAPTPitchDetector::getPitch(const std::vector<float>& wav, int start, int& end, float& db, float sampleRate,
                                 bool streaming, bool last, std::vector<float>& result) {
    result.clear();
    par.freq(sampleRate);
    // The coarse search needs a decimation factor of at least 1 (2000 Hz), and a frame needs
    // room for its unvoiced hypothesis.
    if (!(sampleRate >= 2000.0f) || par.n_cands < 1) throw std::invalid_argument("Invalid parameters");

    const long long L = static_cast<long long>(wav.size());
    long long a;
    // Equal start and end normally mean an empty stretch; only 0 and L stand for the whole array.
    // Across the wrap, start 15900 and end 700 with L = 16000 give 800 samples.
    if (start == 0 && end == L) a = L;
    else if (L == 0) a = 0;
    else a = ((static_cast<long long>(end) - start) % L + L) % L;
    // The same count as RequiredSampleCount, from this tracker's own frame step and window.
    const float need = (2.0f * par.frame_step() + par.wind_dur()) * sampleRate;
    // Truncating need accepts the whole-sample count: 82.5 at 2000 Hz lets 82 samples pass. Valid
    // parameters make need exceed 1, so an empty wav also throws here, before the modulo by L
    // further down.
    if (static_cast<double>(a) < std::trunc(static_cast<double>(need))) {
        throw std::invalid_argument("Too short audio! sample count " + std::to_string(a) + " < ((" +
                                    Ext::FormatFloat(par.frame_step()) + " * 2) + " + Ext::FormatFloat(par.wind_dur()) +
                                    ") * " + Ext::FormatFloat(sampleRate));
    }
    if (!streaming && !first) {
        Debug::LogWarning("Re-initialising while streaming!");
    } else if (streaming && !first && !(CurrentShape() == streamShape)) {
        // Frames, history and filter state of the running stream were sized for other
        // settings: continuing would mix them up, so a new stream starts here.
        Debug::LogWarning("Re-initialising while streaming!");
        first = true;
        ReleaseWindowStats();
    }
    initDP();
    if (first) streamShape = CurrentShape();

    const int s0 = static_cast<int>(((static_cast<long long>(start) % L) + L) % L);
    const int buffsize = par.buffsize();
    const int sdstep = par.sdstep();
    const int v = static_cast<int>(std::min<long long>(a, buffsize));
    // One block length for every call, short or full: the tail past the loaded samples is
    // zero either way, and the pool then holds one input array instead of one per stretch length.
    std::vector<float> fdata = ArrayPool::Take(std::max(buffsize, sdstep));
    float sum = 0.0f;
    result.reserve(static_cast<std::size_t>(a / par.step() + ringSize + 1));

    // Within a stream, a stretch that fits one block is not analysed yet: end goes back to the
    // start, so the caller offers the same samples again with more behind them.
    if (streaming && !first && a <= buffsize && !last) {
        end = s0;
        db = -160.0f;
    } else {
        long long pos = 0;
        long long remaining = a;
        int count = v;
        bool isLast = a <= buffsize;
        while (true) {
            loadData(wav, s0, fdata, static_cast<int>(pos), count, sum);
            if (!dpF0(fdata, count, result, isLast)) Debug::LogWarning("dpF0 failed.");
            if (isLast) break;
            // Blocks advance by sdstep but hold up to buffsize samples, so neighbours overlap by
            // the padding that the last frames look into. At 16000 Hz with default settings the
            // advance is 2880 samples, 12 frames of 240.
            pos += sdstep;
            remaining -= sdstep;
            count = static_cast<int>(std::min<long long>(v, remaining));
            isLast = remaining <= buffsize;
            // The final partial block of an unfinished stream is left for the next call; pos
            // already points at its start, so end will too.
            if (streaming && !first && isLast && !last) break;
        }
        end = static_cast<int>((s0 + pos) % L);
        if (pos > 0) {
            const float rms = std::sqrt(sum / static_cast<float>(pos));
            db = 20.0f * static_cast<float>(std::log10(static_cast<double>(rms)));
        } else {
            // No advance was made, so there is no sample count to divide by.
            db = -160.0f;
        }
    }
    // The stream ends here: the next call starts afresh, and the window arrays go back to the
    // pool.
    if (!streaming || last) {
        first = true;
        ReleaseWindowStats();
    }
    ArrayPool::PutBack(std::move(fdata));
}

// Counts element sizes, not reserved capacity, in units of one float. A peak counts as two (value
// and location), a Stat as three, and a window adds two for err and rms beside its rho.
std::size_t RAPTPitchDetector::FootprintFloats() const {
    std::size_t n = 0;
    for (const auto* list : {&usedDPFrames, &freeDPFrames})
        for (const auto& f : *list)
            n += f->cp.correl.size() + f->dp.mpvals.size() + f->dp.dpvals.size() + f->dp.prept.size() +
                 2 * f->dp.peaks.size() + sizeof(DPFrame) / sizeof(float);
    n += dbdata.size() + 3 * statArray.size() + mem.size() + memPrev.size() + pcands.size() + 2 * peaks.size();
    for (const auto& w : windStats) n += w.rho.size() + 2;
    n += downsampler.FFIR_co.size() + downsampler.FFIR_mem.size() + downsampler.FFIR_state.size() +
         downsampler.b.size() + downsampler.ScratchFloats();
    return n;
}

}  // namespace puffkin
