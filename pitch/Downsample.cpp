/*
 * Low-pass filters a block of samples and keeps one output per decimate inputs. GetDownsampledData
 * works out how many outputs the frames need, Apply designs the filter on the first block, and
 * doFFIR runs it. The coefficients and the saved input tail live in the object, so each stream
 * needs its blocks passed in order, starting with first set, at an unchanged rate and decimation.
 */
#include "pitch/Downsample.h"

#include <algorithm>
#include <cmath>

#include "pitch/Params.h"
#include "pitch/SignalUtils.h"
#include "platform/system/Log.h"

namespace puffkin {

bool Downsample::GetDownsampledData(const std::vector<float>& fdata, int buffsize, int nframes, int decimate,
                                    float /*toFreq*/, const Params& par, bool first, bool last_time,
                                    std::vector<float>& out) {
    out.clear();
    if (decimate < 1) {
        Debug::LogWarning("downsample failed");
        return false;
    }
    // The last frame starts step * (nframes - 1) samples in and needs ncomp more: step 80, 3
    // frames and ncomp 400 at decimate 4 give (160 + 400) / 4 = 140 outputs.
    int samsds = (par.step() * (nframes - 1) + par.ncomp()) / decimate;
    if (samsds < 1) return false;
    if (!Apply(&fdata, buffsize, out, par.sdstep(), static_cast<double>(par.freq()), samsds, decimate, first,
               last_time)) {
        Debug::LogWarning("downsample failed");
        return false;
    }
    return true;
}

bool Downsample::Apply(const std::vector<float>* input, int buff_size, std::vector<float>& foutput, int state_idx,
                       double freq, int& samsds, int decimate, bool first, bool last_time) {
    foutput.clear();
    if (input == nullptr || buff_size < 1 || decimate < 1) return false;
    if (decimate == 1) return true;  // the block itself serves
    const int outLen = buff_size / decimate;
    if (outLen < 1) return false;
    foutput = ArrayPool::Take(outLen);
    int init;
    if (first) {
        // The length is made odd so that there is a centre tap. At 44100 Hz it comes to 220, then
        // 221 taps, of which b holds the centre and one side, 111 in all.
        ncoeff = static_cast<int>(freq * static_cast<double>(filterLength)) | 1;
        const int half = (ncoeff + 2) / 2;
        if (static_cast<int>(b.size()) < half) b.resize(static_cast<std::size_t>(half), 0.0f);
        // The cutoff is a fraction of the input rate; 0.5 / decimate is half the output rate,
        // above which content would fold back into the kept samples.
        lc_lin_fir(0.5f / static_cast<float>(decimate), ncoeff, b.data());
        ncoefft = ncoeff / 2 + 1;
        if (static_cast<int>(FFIR_state.size()) < ncoefft - 1)
            FFIR_state.resize(static_cast<std::size_t>(ncoefft - 1), 0.0f);
        init = 1;
    } else {
        init = last_time ? 2 : 0;
    }
    // Never produce more outputs than the array holds (only reachable by direct calls).
    samsds = std::min(samsds, outLen);
    doFFIR(*input, buff_size, foutput, samsds, state_idx, ncoefft, b.data(), decimate, init);
    return true;
}

void Downsample::lc_lin_fir(float fc, int& nf, float* coef) {
    if (nf % 2 != 1) nf += 1;
    const int n = (nf + 1) / 2;
    const float twopi = 6.2831855f;
    const float pi = 3.1415927f;
    // The limit of the formula below at i = 0, set apart because the division by i would fail
    // there.
    coef[0] = 2.0f * fc;
    const float twopifc = twopi * fc;
    for (int i = 1; i < n; ++i) {
        const float x = twopifc * static_cast<float>(i);
        coef[i] = static_cast<float>(std::sin(static_cast<double>(x))) / (pi * static_cast<float>(i));
    }
    const float fn = twopi / static_cast<float>(nf);
    for (int k = 0; k < n; ++k) {
        const float x = fn * (static_cast<float>(k) + 0.5f);
        // Runs from the outermost tap in to the centre. For nf = 5 the outermost weight is about
        // 0.095, and at k = 2 x is pi and the weight 1, so the centre tap keeps its value.
        coef[n - 1 - k] *= 0.5f - 0.5f * static_cast<float>(std::cos(static_cast<double>(x)));
    }
}

void Downsample::doFFIR(const std::vector<float>& input, int insize, std::vector<float>& output, int& outsize,
                        int state_idx, int ncoef, const float* fc, int skip, int init) {
    const int T = 2 * ncoef - 1;
    if (FFIR_fsize < ncoef) {
        FFIR_co.assign(static_cast<std::size_t>(2 * ncoef + 2), 0.0f);
        FFIR_mem.assign(static_cast<std::size_t>(2 * ncoef + 2), 0.0f);
        FFIR_fsize = ncoef;
    }
    float* co = FFIR_co.data();
    float* mem = FFIR_mem.data();
    const int inLen = static_cast<int>(input.size());
    auto in = [&](long long i) { return (i >= 0 && i < inLen) ? input[static_cast<std::size_t>(i)] : 0.0f; };

    if (init & 1) {
        // Unfolds the half filter into T symmetric taps with fc[0] in the middle. Later blocks
        // reuse co as it stands.
        for (int i = 0; i < ncoef - 1; ++i) co[i] = co[T - 1 - i] = fc[ncoef - 1 - i];
        co[ncoef - 1] = fc[0];
        for (int i = 0; i < ncoef - 1; ++i) mem[i] = 0.0f;
    } else {
        for (int i = 0; i < ncoef - 1; ++i) mem[i] = FFIR_state[static_cast<std::size_t>(i)];
    }

    // The delay line slides by `skip` per output and takes new input at its end; laying the
    // saved samples and the block out in one buffer gives the same sums without the shifting.
    // Input is shifted in up to index ncoef + outsize*skip - 1; the flush of a last block
    // shifts zeros after that.
    const int flush = (init & 2) ? std::max(0, (insize - outsize * skip) / skip) : 0;
    // The flush brings the count up to insize / skip: 1000 inputs at skip 4 with 240 outputs asked
    // for add 10, making 250, the length Apply took.
    const int total = outsize + flush;
    const long long lastRead = static_cast<long long>(ncoef) + static_cast<long long>(outsize) * skip;
    const std::size_t workLen =
        static_cast<std::size_t>(ncoef - 1) + static_cast<std::size_t>(total) * skip + static_cast<std::size_t>(T);
    if (work.size() < workLen) work.resize(workLen);
    float* X = work.data();
    // This puts the block's sample 0 at X[ncoef - 1], so output k has its centre tap on input k *
    // skip.
    for (int i = 0; i < ncoef - 1; ++i) X[i] = mem[i];
    const std::size_t rest = workLen - static_cast<std::size_t>(ncoef - 1);
    const long long direct = std::max(0LL, std::min<long long>({lastRead, inLen, static_cast<long long>(rest)}));
    std::copy(input.begin(), input.begin() + direct, X + (ncoef - 1));
    // work keeps its old contents between calls, so without this stale samples would enter the
    // sums.
    std::fill(X + (ncoef - 1) + direct, X + workLen, 0.0f);

    float* out = output.data();
    // Moves each sum half a unit away from zero and keeps it a float: 3.2 becomes 3.7, and 0
    // becomes 0.5.
    auto finish = [](float sum) { return sum >= 0.0f ? sum + 0.5f : sum - 0.5f; };
    int k = 0;
    // Four outputs share one pass over the taps; the loop after it takes the remaining zero to
    // three.
    for (; k + 4 <= total; k += 4) {
        const float* x0 = X + static_cast<std::size_t>(k) * skip;
        const float* x1 = x0 + skip;
        const float* x2 = x1 + skip;
        const float* x3 = x2 + skip;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int j = 0; j < T; ++j) {
            const float c = co[j];
            s0 += c * x0[j];
            s1 += c * x1[j];
            s2 += c * x2[j];
            s3 += c * x3[j];
        }
        out[k] = finish(s0);
        out[k + 1] = finish(s1);
        out[k + 2] = finish(s2);
        out[k + 3] = finish(s3);
    }
    for (; k < total; ++k) {
        const float* x0 = X + static_cast<std::size_t>(k) * skip;
        float s = 0.0f;
        for (int j = 0; j < T; ++j) s += co[j] * x0[j];
        out[k] = finish(s);
    }
    // Saves the ncoef - 1 samples just before state_idx, where the next block has to begin:
    // state_idx 1000 and ncoef 111 give samples 890 to 999. Positions outside the block are saved
    // as zero.
    if (!(init & 2)) {
        for (int i = 0; i < ncoef - 1; ++i)
            FFIR_state[static_cast<std::size_t>(i)] = in(static_cast<long long>(state_idx) + 1 - ncoef + i);
    }
    outsize = total;
}

}  // namespace puffkin
