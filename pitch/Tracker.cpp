/*
 * Chooses one pitch value per frame by dynamic programming over a ring of frames. For each block,
 * dpF0 gathers lag candidates plus one unvoiced hypothesis per frame, and CalculateMinimumCost
 * links each of them to its cheapest predecessor. Frames between tailF and headF are pending:
 * their candidates are known but their pitch is not yet chosen. They are output when all paths
 * agree on an ancestor, when too many are waiting, or at the last block. initDP must run before
 * the first dpF0 call, as it builds the ring.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "pitch/RAPTPitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/SignalUtils.h"

namespace puffkin {

using Ext = RAPTPitchDetectorExtensions;

// Shared by all trackers in the process, so initDP on a tracker that is starting also zeroes the
// counts of the others.
RAPTPitchDetector::Statistics RAPTPitchDetector::statistics;

void RAPTPitchDetector::Statistics::Reset() {
    findBestPath = 0;
    bestPathFound = 0;
    framesWithFreqFound = 0;
    totalFramesAnalyzed = 0;
    voicedTransition = 0;
    unvoicedTransition = 0;
}

std::string RAPTPitchDetector::Statistics::ToString() const {
    auto ratio = [](int num, int den) {
        return Ext::FormatFloat(den > 0 ? static_cast<float>(num) / static_cast<float>(den) : 0.0f);
    };
    const int v = voicedTransition, u = unvoicedTransition;
    return "path found:" + ratio(bestPathFound, findBestPath) +
           " freq found:" + ratio(framesWithFreqFound, totalFramesAnalyzed) + " voiced transitions:" + ratio(v, v + u);
}

// ---- transition costs ----------------------------------------------------------------

float RAPTPitchDetector::PeakData::VoicedTransition(const PeakData& prev, const Params& parameters) const {
    const double r = std::fabs(std::log(static_cast<double>(location) / static_cast<double>(prev.location)));
    if (r < std::numeric_limits<double>::denorm_min()) return 0.0f;
    return static_cast<float>(parameters.freqwt() * std::min(r, parameters.double_cost + std::fabs(r - ln2)));
}

// Prices a change between voiced and unvoiced. The stationarity score is near 1 when neighbouring
// spectra match and falls as they differ, so trans_spec and trans_amp decide how a change in the
// sound moves the price.
float RAPTPitchDetector::PeakData::UnvoicedTransition(const Stat& stationarity, const Params& parameters) const {
    return parameters.trans_cost + parameters.trans_spec * stationarity.stat +
           parameters.trans_amp * stationarity.rms_ratio;
}

namespace {
// The cost itself; the caller counts the kind of transition.
inline float Cost(const RAPTPitchDetector::PeakData& cur, const RAPTPitchDetector::PeakData& prev,
                  const RAPTPitchDetector::Stat& st, const Params& par, int& voiced, int& unvoiced) {
    // Unvoiced hypotheses carry location -1. Staying unvoiced is free, yet it is still counted
    // among the unvoiced transitions.
    if (cur.location >= 1 && prev.location >= 1) {
        ++voiced;
        return cur.VoicedTransition(prev, par);
    }
    ++unvoiced;
    if (cur.location < 0 && prev.location < 0) return 0.0f;
    return cur.UnvoicedTransition(st, par);
}
}  // namespace

float RAPTPitchDetector::PeakData::TransitionCost(const PeakData& prev, const Stat& stationarity,
                                                  const Params& parameters) const {
    int v = 0, u = 0;
    const float c = Cost(*this, prev, stationarity, parameters, v, u);
    statistics.voicedTransition += v;
    statistics.unvoicedTransition += u;
    return c;
}

// ---- DPRecord / DPFrame ------------------------------------------------------------------

RAPTPitchDetector::DPRecord::DPRecord(int n)
    : peaks(static_cast<std::size_t>(std::max(n, 0))), mpvals(static_cast<std::size_t>(std::max(n, 0)), 0.0f),
      prept(static_cast<std::size_t>(std::max(n, 0)), 0), dpvals(static_cast<std::size_t>(std::max(n, 0)), 0.0f) {}

void RAPTPitchDetector::DPRecord::Clear() {
    // A count of zero marks the slot as empty: OutputRun skips it, and CalculateMinimumCost will
    // not continue a path from it.
    ncands = 0;
    std::fill(peaks.begin(), peaks.end(), PeakData{});
    std::fill(mpvals.begin(), mpvals.end(), 0.0f);
    std::fill(prept.begin(), prept.end(), 0);
    std::fill(dpvals.begin(), dpvals.end(), 0.0f);
}

// Sets the local cost of the voiced candidates; the unvoiced one is priced in dpF0. Strong peaks
// are cheap, and a positive lagwt favours short lags. A value of 0.9 with lagwt 0.001 at lag 100
// costs 1 - 0.9 * 0.9 = 0.19.
void RAPTPitchDetector::DPRecord::ApplyWeighting(int count, const Params& par) {
    const float lagwt = par.lagwt();
    for (int i = 0; i < count; ++i) {
        const PeakData& p = peaks[static_cast<std::size_t>(i)];
        mpvals[static_cast<std::size_t>(i)] = 1.0f - p.value * (1.0f - lagwt * static_cast<float>(p.location));
    }
}

// Fills dpvals with the cheapest total cost of reaching each candidate and prept with the
// predecessor's index in prev. Peaks, mpvals and ncands must already be set. With predecessor
// totals of 0.5 and 0.3 and transitions of 0.1 and 0.4, the sums are 0.6 and 0.7, so index 0 wins
// and the local cost is added to 0.6.
void RAPTPitchDetector::DPRecord::CalculateMinimumCost(const DPRecord& prev, const Stat& stationarity,
                                                       const Params& par, bool isFirst) {
    // A predecessor that holds no hypothesis (a stream whose first block had no frame) cannot
    // carry a path: start fresh instead of adding to the float maximum.
    if (isFirst || prev.ncands <= 0) {
        for (int i = 0; i < ncands; ++i) {
            dpvals[static_cast<std::size_t>(i)] = mpvals[static_cast<std::size_t>(i)];
            prept[static_cast<std::size_t>(i)] = 0;
        }
        return;
    }
    int voiced = 0, unvoiced = 0;
    const PeakData* pp = prev.peaks.data();
    const float* pdp = prev.dpvals.data();
    for (int i = 0; i < ncands; ++i) {
        const PeakData& cur = peaks[static_cast<std::size_t>(i)];
        float best = std::numeric_limits<float>::max();
        int idx = 0;
        for (int j = 0; j < prev.ncands; ++j) {
            const float sum = Cost(cur, pp[j], stationarity, par, voiced, unvoiced) + pdp[j];
            // The strict comparison keeps the lowest index on a tie.
            if (sum < best) {
                best = sum;
                idx = j;
            }
        }
        dpvals[static_cast<std::size_t>(i)] = best + mpvals[static_cast<std::size_t>(i)];
        prept[static_cast<std::size_t>(i)] = idx;
    }
    // Counted in locals and added once, so the inner loop does not touch the shared counters.
    statistics.voicedTransition.fetch_add(voiced, std::memory_order_relaxed);
    statistics.unvoicedTransition.fetch_add(unvoiced, std::memory_order_relaxed);
}

int RAPTPitchDetector::DPRecord::GetBestCandidate() const { return Ext::MinIndex(dpvals, ncands); }

void RAPTPitchDetector::DPRecord::GetBestCandidate(float& minErr, int& idx) const {
    Ext::MinAndIndex(dpvals, idx, minErr, ncands);
}

void RAPTPitchDetector::DPFrame::Clear() {
    rms = 0.0f;
    dp.Clear();
    cp.Clear();
    next = nullptr;
    prev = nullptr;
}

// ---- frame pool and ring -------------------------------------------------------------------

RAPTPitchDetector::DPFrame* RAPTPitchDetector::CreateDPFrame(int nlags, int ncands) {
    if (nlags == pool_nlags && ncands == pool_ncands && !freeDPFrames.empty()) {
        std::unique_ptr<DPFrame> f = std::move(freeDPFrames.back());
        freeDPFrames.pop_back();
        f->Clear();
        usedDPFrames.push_back(std::move(f));
        return usedDPFrames.back().get();
    }
    if (nlags != pool_nlags || ncands != pool_ncands) {
        pool_nlags = nlags;
        pool_ncands = ncands;
        freeDPFrames.clear();
    }
    usedDPFrames.push_back(std::make_unique<DPFrame>(nlags, ncands));
    return usedDPFrames.back().get();
}

void RAPTPitchDetector::FreeUsedDPFrames() {
    for (auto& f : usedDPFrames) freeDPFrames.push_back(std::move(f));
    usedDPFrames.clear();
}

void RAPTPitchDetector::initDP() {
    const float a = static_cast<float>(par.step()) / par.freq();
    auto frames = [](float seconds, float period) {
        const float n = seconds / period;
        // Written as a negated range so that NaN fails too. A zero step makes the quotient
        // infinite and is refused here, before the cast to int.
        if (!(n >= 0.0f && n < 1.0e7f)) throw std::invalid_argument("invalid buffer parameters");
        return static_cast<int>(n);
    };
    size_frame_hist = frames(DP_HIST, a);
    size_frame_out = frames(DP_LIMIT, a);
    if (par.READ_SIZE >= DP_CIRCULAR || DP_CIRCULAR <= 2.0f * DP_HIST)
        throw std::invalid_argument("invalid buffer parameters");
    // The sizes above are refreshed on each call, but the ring and its pending frames survive
    // unless a stream is starting.
    if (!first) return;
    statistics.Reset();
    // Returning the old frames first lets CreateDPFrame reuse them, or drop them if the dimensions
    // have changed.
    FreeUsedDPFrames();
    ringSize = frames(DP_CIRCULAR, a) + 1;
    DPFrame* firstFrame = nullptr;
    DPFrame* last = nullptr;
    for (int i = 0; i < ringSize; ++i) {
        DPFrame* f = CreateDPFrame(par.nlags(), par.n_cands);
        if (!firstFrame) firstFrame = f;
        if (last) {
            last->next = f;
            f->prev = last;
        }
        last = f;
    }
    last->next = firstFrame;
    firstFrame->prev = last;
    headF = tailF = firstFrame;
    cmpthF = nullptr;
    pcands.assign(static_cast<std::size_t>(par.n_cands), 0);
    peaks.assign(static_cast<std::size_t>(par.nlags() / 2 + 2), PeakData{});
    num_active_frames = 0;
}

// ---- tracking --------------------------------------------------------------------------------

void RAPTPitchDetector::OutputRun(DPFrame* from, int h, std::vector<float>& f0p) {
    // In a completely full ring, headF would be this very slot and the loop would end at once.
    // That is why dpF0 keeps at most ringSize - 1 frames pending.
    const DPFrame* stopAt = tailF->prev;
    const int start = par.start(), stop = par.stop();
    const float freq = par.freq();
    int k = 0, withFreq = 0;
    for (DPFrame* f = from; f != stopAt; f = f->prev) {
        if (f->dp.ncands <= 0) continue;  // a ring slot that never held a frame
        const int L = f->dp.peaks[static_cast<std::size_t>(h)].location;
        const int nh = f->dp.prept[static_cast<std::size_t>(h)];
        if (L > 0) {
            float Lp = static_cast<float>(L);
            // Only a lag strictly inside the range has a neighbour on both sides for peak to use.
            // At 16000 Hz, lag 160 gives 100 Hz, and a correction of 0.4 gives 99.75 Hz.
            if (start < L && L < stop) Lp = static_cast<float>(L) + peak(f->cp.correl.data(), L - start);
            f0p.push_back(freq / Lp);
            ++withFreq;
        } else {
            f0p.push_back(0.0f);
        }
        h = nh;
        ++k;
    }
    statistics.framesWithFreqFound += withFreq;
    statistics.totalFramesAnalyzed += k;
    // Frames newer than from stay pending. If from is headF, the tail becomes the next slot to be
    // filled.
    tailF = from->next;
    num_active_frames -= k;
    // Only the k values added here are turned round; earlier contents of f0p keep their order.
    std::reverse(f0p.end() - k, f0p.end());
}

// Makes room by fixing the oldest count frames. With ringSize 101, 95 pending and 10 arriving, it
// settles 5. The newest frame's best path is followed back to x, the last frame to settle, so the
// choice uses all evidence gathered so far.
void RAPTPitchDetector::SettleOldest(int count, std::vector<float>& f0p) {
    count = std::min(count, num_active_frames);
    if (count <= 0) return;
    DPFrame* x = tailF;
    for (int i = 1; i < count; ++i) x = x->next;
    int h = headF->dp.GetBestCandidate();
    for (DPFrame* f = headF; f != x; f = f->prev) h = f->dp.prept[static_cast<std::size_t>(h)];
    OutputRun(x, h, f0p);
    ++forcedRingOutputs;
}

// Looks for the newest frame at which all paths from headF meet. From there back the result can no
// longer change, whatever audio follows, so it can be output early.
RAPTPitchDetector::DPFrame* RAPTPitchDetector::TraceBackBestPath(bool& checkpathDone, int& bestCand) {
    const int n = headF->dp.ncands;
    std::copy(headF->dp.prept.begin(), headF->dp.prept.begin() + n, pcands.begin());
    ++statistics.findBestPath;
    if (headF != tailF) {  // only pending frames older than the newest are searched
        DPFrame* f = headF;
        while (true) {
            f = f->prev;
            // Here pcands[i] is the index, within f, of the ancestor of head candidate i. Equal
            // entries mean one shared ancestor.
            if (Ext::AllSame(pcands, n)) {
                checkpathDone = true;
                bestCand = pcands[0];
                ++statistics.bestPathFound;
                return f;
            }
            for (int i = 0; i < n; ++i)
                pcands[static_cast<std::size_t>(i)] =
                    f->dp.prept[static_cast<std::size_t>(pcands[static_cast<std::size_t>(i)])];
            if (f == tailF) break;
        }
    }
    // The paths still disagree, but enough frames are waiting that output is forced to limit the
    // delay.
    if (num_active_frames >= size_frame_out) {
        checkpathDone = true;
        return headF;
    }
    checkpathDone = false;
    return nullptr;
}

bool RAPTPitchDetector::dpF0(const std::vector<float>& fdata, int buffsize, std::vector<float>& f0p, bool last_time) {
    // At 16000 Hz this is 8 and at 44100 Hz it is 22. Rates below 2000 Hz give 0 and are refused.
    const int decimate = static_cast<int>(par.freq() / 2000.0f);
    if (decimate < 1) return false;
    const int step = par.step();
    // Only frames with pad samples to spare are analysed: 1000 samples with pad 500 and step 160
    // give 3 frames.
    const int nframes = buffsize >= par.pad() ? (buffsize - par.pad()) / step : 0;
    std::vector<float> ds;
    const std::vector<float>* dsp = &fdata;
    if (decimate > 1) {
        if (!downsampler.GetDownsampledData(fdata, buffsize, nframes, decimate, 2000.0f, par, first, last_time, ds))
            return false;
        dsp = &ds;
    }
    std::vector<Stat>& stat = getStationarity(fdata, 0, buffsize, nframes, step, first);

    // The ring holds ringSize frames; pending frames must never be overwritten before they are
    // output. When this block would fill it, the oldest are settled now along the best path.
    if (num_active_frames + nframes > ringSize - 1) SettleOldest(num_active_frames + nframes - (ringSize - 1), f0p);

    // Between blocks headF rests on the last frame written, so it moves on first. On the first
    // block it already points at the first slot to fill.
    if (nframes > 0 && !first) headF = headF->next;
    const int nc = par.n_cands;
    for (int ind = 0; ind < nframes; ++ind) {
        DPFrame* f = headF;
        f->rms = stat[static_cast<std::size_t>(ind)].rms;
        int n = 0;
        getFastCands(fdata, *dsp, ind, decimate, f->cp, peaks.data(), n, par);
        // One place is reserved for the unvoiced hypothesis, which keeps each frame within n_cands
        // entries.
        n = std::min(n, nc - 1);
        DPRecord& dp = f->dp;
        for (int i = 0; i < n; ++i) dp.peaks[static_cast<std::size_t>(i)].Set(peaks[static_cast<std::size_t>(i)]);
        dp.peaks[static_cast<std::size_t>(n)].Set(f->cp.maxval, -1);
        // The stronger the best correlation, the dearer it is to call the frame unvoiced.
        dp.mpvals[static_cast<std::size_t>(n)] = par.voice_bias + f->cp.maxval;
        dp.ApplyWeighting(n, par);
        dp.ncands = n + 1;
        dp.CalculateMinimumCost(f->prev->dp, stat[static_cast<std::size_t>(ind)], par, first && ind == 0);
        if (ind < nframes - 1) headF = headF->next;
    }
    if (decimate > 1) ArrayPool::PutBack(std::move(ds));
    num_active_frames += nframes;

    if (num_active_frames >= size_frame_hist || last_time) {
        int h = 0;
        if (last_time) {
            // No later audio can change the result, so all pending frames are output along the
            // cheapest path.
            cmpthF = headF;
            h = headF->dp.GetBestCandidate();
        } else {
            bool done = false;
            cmpthF = TraceBackBestPath(done, h);
            if (!done || cmpthF == nullptr) {
                first = false;
                return true;
            }
        }
        OutputRun(cmpthF, h, f0p);
    }
    first = false;
    return true;
}

}  // namespace puffkin
