/*
 * Finds candidate pitch periods for a frame by normalised cross-correlation, coarse first and fine
 * second. getFastCands runs crossf over the lags of the decimated signal, picks peaks with
 * get_cand, refines them by parabola, and then has crossfi correlate the full-rate signal around
 * those lags before peaks are picked again. Both correlation passes overwrite the member dbdata
 * and the same Cross, and the candidate array is output, then input, then output again, so the
 * order of these steps must stay.
 */
#include <algorithm>
#include <cmath>

#include "pitch/Kernels.h"
#include "pitch/RAPTPitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/SignalUtils.h"

namespace puffkin {

using Ext = RAPTPitchDetectorExtensions;

// Zeroes the correlation values but keeps their number; firstlag, maxloc, maxval and rms stay as
// they were.
void RAPTPitchDetector::Cross::Clear() { std::fill(correl.begin(), correl.end(), 0.0f); }

namespace {

// Makes dbdata hold the mean-removed samples data[doff .. doff + total - 1], where the mean is
// taken over the first `size` of them. Samples outside data read as 0.
void PrepareDb(std::vector<float>& dbdata, const std::vector<float>& data, int doff, int size, int total) {
    // The buffer only grows, so it can be longer than total, and entries past total are left over
    // from earlier frames. The old array goes back to the pool before a larger one is taken.
    if (static_cast<int>(dbdata.size()) < total) {
        ArrayPool::PutBack(std::move(dbdata));
        dbdata = ArrayPool::Take(total);
    }
    const float mean = Ext::Mean(data, size, doff);
    const long long n = static_cast<long long>(data.size());
    if (doff >= 0 && static_cast<long long>(doff) + total <= n) {
        const float* d = data.data() + doff;
        for (int i = total - 1; i >= 0; --i) dbdata[static_cast<std::size_t>(i)] = d[i] - mean;
    } else {
        for (int i = total - 1; i >= 0; --i) {
            const long long k = static_cast<long long>(doff) + i;
            const float v = (k >= 0 && k < n) ? data[static_cast<std::size_t>(k)] : 0.0f;
            dbdata[static_cast<std::size_t>(i)] = v - mean;
        }
    }
}

}  // namespace

void RAPTPitchDetector::crossf(const std::vector<float>& data, int doff, int size, int start, int nlags, Cross& cp) {
    // Covers the window at the largest lag plus the one sample that the energy update reads after
    // it, so db[start + i + size] ends at index total - 1.
    const int total = size + start + nlags;
    nlags = std::min(nlags, static_cast<int>(cp.correl.size()));
    PrepareDb(dbdata, data, doff, size, total);
    const float engr = Ext::SumOfSquared(dbdata, size, 0);
    cp.firstlag = start;
    cp.rms = std::sqrt(engr / static_cast<float>(size));
    float* correl = cp.correl.data();
    // Written as a negated comparison so that a NaN energy leaves here too, along with a silent or
    // constant window. The zeroed correlations then yield no candidates.
    if (!(engr > 0.0f)) {
        cp.maxloc = 0;
        cp.maxval = 0.0f;
        std::fill(correl, correl + std::max(nlags, 0), 0.0f);
        return;
    }
    float engc = Ext::SumOfSquared(dbdata, size, start);
    cp.maxloc = -1;
    cp.maxval = 0.0f;
    const float* db = dbdata.data();
    kernels::CorrelateLags(db, db + start, size, nlags, correl,
                           static_cast<long>(dbdata.size()) - start);  // raw sums first
    for (int i = 0; i < nlags; ++i) {
        const float sum = correl[i];
        correl[i] = sum / std::sqrt(engr * engc);
        if (correl[i] > cp.maxval) {
            cp.maxval = correl[i];
            cp.maxloc = start + i;
        }
        const float a = db[start + i];
        const float b = db[start + i + size];
        // Slides the lagged window's energy on by one sample instead of summing size squares for
        // each lag: with size 3, moving from {2, 1, 3} to {1, 3, 4} gives 14 - 4 + 16 = 26. The
        // floor of 1 stops rounding from driving the next lag's energy to zero or below, under the
        // square root.
        engc = std::max(engc - a * a + b * b, 1.0f);
    }
}

void RAPTPitchDetector::crossfi(const std::vector<float>& data, int doff, int nlags, Cross& cp, const PeakData* locs,
                                int nlocs) {
    const int S = par.size();
    const int start = par.start();
    const int N = std::min(par.nlags(), static_cast<int>(cp.correl.size()));
    const int total = S + start + par.nlags();
    PrepareDb(dbdata, data, doff, S, total);
    float* correl = cp.correl.data();
    std::fill(correl, correl + N, 0.0f);
    const float engr = Ext::SumOfSquared(dbdata, S, 0);
    cp.rms = std::sqrt(engr / static_cast<float>(S));
    cp.firstlag = start;
    if (!(engr > 0.0f)) {
        cp.maxloc = 0;
        cp.maxval = 0.0f;
        return;
    }
    cp.maxloc = -1;
    cp.maxval = 0.0f;
    const float* db = dbdata.data();
    const long avail = static_cast<long>(dbdata.size());
    // The lagged energies of all candidates first: independent sums, so they run side by side.
    int lag0s[64], counts[64];
    float engcs[64];
    nlocs = std::min(nlocs, 64);
    for (int c = 0; c < nlocs; ++c) {
        // Centres the lags on the candidate: with nlags 7, location 100 is searched from 97 to
        // 103. Near the lower end the range is moved up to start, so that the index lag - start
        // cannot become negative.
        lag0s[c] = std::max(locs[c].location - nlags / 2, start);
        // Lags past the searched range have no slot in correl (and no samples behind them).
        counts[c] = std::min({nlags, start + N - lag0s[c], 64});
        engcs[c] = 0.0f;
    }
    {
        // SumOfSquared of each window (same order: from the last sample down), interleaved.
        const float* w[64];
        int nw = 0;
        int idx[64];
        for (int c = 0; c < nlocs; ++c)
            if (counts[c] > 0 && static_cast<long>(lag0s[c]) + S <= avail) {
                w[nw] = db + lag0s[c];
                idx[nw++] = c;
            }
        float e[64] = {};
        for (int i = S - 1; i >= 0; --i)
            for (int q = 0; q < nw; ++q) e[q] += w[q][i] * w[q][i];
        for (int q = 0; q < nw; ++q) engcs[idx[q]] = e[q];
    }
    float sums[64];
    for (int c = 0; c < nlocs; ++c) {
        const int lag0 = lag0s[c];
        const int count = counts[c];
        if (count <= 0) continue;
        float engc = engcs[c];
        kernels::CorrelateLags(db, db + lag0, S, count, sums, avail - lag0);
        for (int j = 0; j < count; ++j) {
            const int lag = lag0 + j;
            const int k = lag - start;
            const float e = std::max(engc, 1.0f);
            // The added 10000 matters little for loud frames but pulls the correlation of quiet
            // ones towards 0, so that faint noise does not look periodic. Lags near no candidate
            // keep the 0 from the fill above.
            correl[k] = sums[j] / std::sqrt(engr * e + 10000.0f);
            if (correl[k] > cp.maxval) {
                cp.maxval = correl[k];
                cp.maxloc = lag;
            }
            const float a = db[lag];
            const float b = db[lag + S];
            engc = e - a * a + b * b;
        }
    }
}

void RAPTPitchDetector::get_cand(const Cross& cross, PeakData* peak, int nlags, int& ncand, float cand_thresh,
                                 int capacity) {
    ncand = 0;
    const float threshold = cross.maxval * cand_thresh;
    const float* c = cross.correl.data();
    // Keeps the right neighbour c[i + 1] inside both the searched lags and the array.
    const int last = std::min(nlags - 3, static_cast<int>(cross.correl.size()) - 2);
    for (int i = 1; i <= last; ++i) {
        const float v = c[i];
        // The threshold is relative to the frame's best correlation. Both neighbours may be equal
        // to v, so a plateau of two equal values gives two candidates.
        if (v > threshold && v >= c[i - 1] && v >= c[i + 1]) {
            if (ncand >= capacity) return;  // never more than the scratch holds
            peak[ncand].Set(v, cross.firstlag + i);
            ++ncand;
        }
    }
}

// Fits a parabola through three points, idx being the left one; xp is the vertex offset from the
// middle point and yp its height. For 1, 3, 2 the curvature a is -1.5, xp is -1 / -6 = 0.167 and
// yp is 3.04. Nearly straight points fall back to the middle one, avoiding a division by almost
// zero.
void RAPTPitchDetector::peak(const float* y, int idx, float& xp, float& yp) {
    const float y0 = y[idx], y1 = y[idx + 1], y2 = y[idx + 2];
    const float a = (y2 - y1) + 0.5f * (y0 - y2);
    if (std::fabs(a) > 1e-6f) {
        xp = (y0 - y2) / (4.0f * a);
        yp = y1 - xp * (a * xp);
    } else {
        xp = 0.0f;
        yp = y1;
    }
}

// Here idx is the middle point, so both neighbours must exist. The expression reduces to (ym - yp)
// / d, the same vertex offset as in the other overload: 1, 3, 2 gives 0.167 again.
float RAPTPitchDetector::peak(const float* arr, int idx) {
    const float ym = arr[idx - 1], y0 = arr[idx], yp = arr[idx + 1];
    const float d = 2.0f * ((yp + ym) - 2.0f * y0);
    if (std::fabs(d) > 1e-6f) return 2.0f - (5.0f * yp + 3.0f * ym - 8.0f * y0) / d;
    return 0.0f;
}

void RAPTPitchDetector::getFastCands(const std::vector<float>& fdata, const std::vector<float>& fdsdata, int ind,
                                     int dec, Cross& cp, PeakData* pk, int& ncand, const Params& p, int capacity) {
    if (capacity < 0) capacity = static_cast<int>(peaks.size());
    const int a = std::max(p.start() / dec, 1);
    const int nl = p.nlags() / dec + 1;
    crossf(fdsdata, (p.step() * ind) / dec, p.size() / dec + 1, a, nl, cp);
    get_cand(cp, pk, nl, ncand, p.cand_thresh, capacity);
    const float lw = p.lag_weight() / static_cast<float>(p.nlags());
    for (int i = 0; i < ncand; ++i) {
        float xp = 0.0f, yp = 0.0f;
        // Locations count from firstlag = a, so subtracting a + 1 gives the array index of the
        // left neighbour. get_cand starts at 1, which keeps this index from going below 0.
        peak(cp.correl.data(), pk[i].location - a - 1, xp, yp);
        // At a true peak the vertex lies within half a lag; only overflowed or non-finite
        // samples (inf, NaN, 1e30) can put it elsewhere, and then it must not leave the lag.
        if (!(xp >= -1.0f && xp <= 1.0f)) xp = 0.0f;
        const double shift = static_cast<double>(xp * static_cast<float>(dec)) + 0.5;
        // Scales the refined lag to the full rate: location 25 with dec 4 and xp 0.3 gives 100 +
        // trunc(1.7) = 101.
        pk[i].location = dec * pk[i].location + static_cast<int>(std::trunc(shift));
        // Longer lags are marked down, so that a multiple of the period ranks below the period
        // itself when their peaks are about equally high.
        pk[i].value = (1.0f - lw * static_cast<float>(pk[i].location)) * yp;
    }
    // Keeps at most n_cands - 1 entries, which leaves one place in the frame for the unvoiced
    // hypothesis.
    if (ncand >= p.n_cands) {
        Ext::SortByVal(pk, ncand);
        ncand = p.n_cands - 1;
    }
    // The coarse values have done their work in the ranking; from here the locations matter.
    // get_cand then overwrites pk with full-rate lags and correlations.
    crossfi(fdata, p.step() * ind, 7, cp, pk, ncand);
    get_cand(cp, pk, p.nlags(), ncand, p.cand_thresh, capacity);
    if (ncand >= p.n_cands) {
        Ext::SortByVal(pk, ncand);
        ncand = p.n_cands - 1;
    }
}

}  // namespace puffkin
