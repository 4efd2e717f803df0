#pragma once
// Streaming pitch tracker: coarse and fine normalised cross-correlation candidates, an LPC
// stationarity measure and dynamic programming over the candidates of consecutive frames.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pitch/Downsample.h"
#include "pitch/Params.h"

namespace puffkin {

class RAPTPitchDetector {
public:
    static constexpr int InputScale = 32768;
    static constexpr int BIGSORD = 100;
    static constexpr float DP_CIRCULAR = 0.7f;  // frame ring length, seconds
    static constexpr float DP_HIST = 0.15f;     // pending time before a traceback is tried
    static constexpr float DP_LIMIT = 0.3f;     // pending time after which output is forced

    struct Stat {
        float stat = 0.0f;
        float rms = 0.0f;
        float rms_ratio = 0.0f;
        void Set(float s, float r, float ratio) {
            stat = s;
            rms = r;
            rms_ratio = ratio;
        }
    };

    struct WindowStat {
        float err = 0.0f;
        float rms = 0.0f;
        std::vector<float> rho;  // pool array of BIGSORD + 1
        WindowStat(float e, float r, std::vector<float>&& rh) : err(e), rms(r), rho(std::move(rh)) {}
        // Hands out the values; rho moves to the caller, who puts it back into the pool.
        void Get(float& e, float& r, std::vector<float>& rh) {
            e = err;
            r = rms;
            rh = std::move(rho);
        }
    };

    struct Cross {
        std::vector<float> correl;
        int maxloc = 0;
        float maxval = 0.0f;
        float rms = 0.0f;
        int firstlag = 0;
        explicit Cross(int nlags) : correl(static_cast<std::size_t>(nlags > 0 ? nlags : 0), 0.0f) {}
        void Clear();
    };

    struct PeakData {
        static constexpr double ln2 = 0.6931471805599453;
        float value = 0.0f;
        int location = 0;
        void Set(float val, int loc) {
            value = val;
            location = loc;
        }
        void Set(const PeakData& other) {
            value = other.value;
            location = other.location;
        }
        // Cost of moving from prev (previous frame) to this hypothesis; counts the transition.
        float TransitionCost(const PeakData& prev, const Stat& stationarity, const Params& parameters) const;
        float VoicedTransition(const PeakData& prev, const Params& parameters) const;
        float UnvoicedTransition(const Stat& stationarity, const Params& parameters) const;
    };

    struct DPRecord {
        int ncands = 0;
        std::vector<PeakData> peaks;
        std::vector<float> mpvals;
        std::vector<int> prept;
        std::vector<float> dpvals;
        explicit DPRecord(int n);
        void Clear();
        void CalculateMinimumCost(const DPRecord& prev, const Stat& stationarity, const Params& par, bool isFirst);
        int GetBestCandidate() const;
        void GetBestCandidate(float& minErr, int& idx) const;
        void ApplyWeighting(int count, const Params& par);
    };

    struct DPFrame {
        DPRecord dp;
        Cross cp;
        float rms = 0.0f;
        DPFrame* next = nullptr;
        DPFrame* prev = nullptr;
        // One spare lag: without decimation (rates below 4000 Hz) the coarse pass spans nlags + 1.
        DPFrame(int nlags, int ncands) : dp(ncands), cp(nlags + 1) {}
        void Clear();
    };

    // Diagnostic counters shared by every tracker. Atomic so that trackers on different
    // threads stay well defined; the tracker adds its counts once per frame.
    struct Statistics {
        std::atomic<int> findBestPath{0};
        std::atomic<int> bestPathFound{0};
        std::atomic<int> framesWithFreqFound{0};
        std::atomic<int> totalFramesAnalyzed{0};
        std::atomic<int> voicedTransition{0};
        std::atomic<int> unvoicedTransition{0};
        void Reset();
        std::string ToString() const;
    };
    static Statistics statistics;

    RAPTPitchDetector();
    RAPTPitchDetector(float minF0, float maxF0);
    RAPTPitchDetector(float freq, float minF0, float maxF0);

    static int RequiredSampleCount(float sampleRate);

    // Analyses wav[start .. end) read circularly; on return end is the first sample not
    // consumed and db the level of the consumed samples. Returns the settled F0 values in Hz.
    std::vector<float> getPitch(const std::vector<float>& wav, int start, int& end, float& db, float sampleRate,
                                bool streaming, bool last);
    // The whole array in one non-streaming call.
    std::vector<float> getPitch(const std::vector<float>& wav, float& db, float sampleRate);
    // Same as the circular form, writing into a list the caller keeps (cleared first), so that
    // steady streaming allocates nothing.
    void getPitch(const std::vector<float>& wav, int start, int& end, float& db, float sampleRate, bool streaming,
                  bool last, std::vector<float>& result);

    void loadData(const std::vector<float>& wav, int start, std::vector<float>& fdata, int pos, long long nsamples,
                  float& sum);

    // Correlation and candidates.
    void crossf(const std::vector<float>& data, int doff, int size, int start, int nlags, Cross& cp);
    void crossfi(const std::vector<float>& data, int doff, int nlags, Cross& cp, const PeakData* locs, int nlocs);
    static void get_cand(const Cross& cross, PeakData* peak, int nlags, int& ncand, float cand_thresh,
                         int capacity = 1 << 30);
    static void peak(const float* y, int idx, float& xp, float& yp);
    static float peak(const float* arr, int idx);
    void getFastCands(const std::vector<float>& fdata, const std::vector<float>& fdsdata, int ind, int dec, Cross& cp,
                      PeakData* peaks, int& ncand, const Params& par, int capacity = -1);

    // Stationarity.
    std::vector<Stat>& getStationarity(const std::vector<float>& fdata, int fidx, int buff_size, int nframes,
                                       int frame_step, bool first);
    Stat getSimilarity(int order, int size, const std::vector<float>& data, int dprev, int dcur, float preemp,
                       float stab, bool init);
    static float windEnergy(const float* data, int didx, int size);
    static void xlpc(int lpc_ord, float lpc_stabl, int wsize, const float* data, int didx, float* lpca, float* ar,
                     float& normerr, float preemp);
    static void xautoc(int wsize, const float* s, int p, float* r);
    static void xdurbin(const float* r, float* a, int p, float& ex);
    static void xaToaca(const float* a, float* b, float& c, int p);
    static float xitakura(int p, const float* b, float c, const float* r, int r_offset, float gain);

    // Dynamic programming.
    DPFrame* CreateDPFrame(int nlags, int ncands);
    void FreeUsedDPFrames();
    void initDP();
    bool dpF0(const std::vector<float>& fdata, int buffsize, std::vector<float>& f0p, bool last_time);
    DPFrame* TraceBackBestPath(bool& checkpathDone, int& bestCand);

    // Inspection.
    Params par;
    Downsample downsampler;
    std::vector<Stat> statArray;
    std::vector<float> mem;
    bool IsFirst() const { return first; }
    int ActiveFrames() const { return num_active_frames; }
    int RingSize() const { return ringSize; }
    int SizeFrameHist() const { return size_frame_hist; }
    int SizeFrameOut() const { return size_frame_out; }
    std::size_t WindowStatCount() const { return windStats.size(); }
    // Times the pending frames would have filled the ring and the oldest were settled early.
    int ForcedRingOutputs() const { return forcedRingOutputs; }
    // Floats held by this tracker's own arrays (ring frames, scratch, history, filter).
    std::size_t FootprintFloats() const;

private:
    void ReleaseWindowStats();
    void OutputRun(DPFrame* from, int h, std::vector<float>& f0p);
    void SettleOldest(int count, std::vector<float>& f0p);

    std::vector<WindowStat> windStats;
    int pool_nlags = 0;
    int pool_ncands = 0;
    std::vector<std::unique_ptr<DPFrame>> freeDPFrames;
    std::vector<std::unique_ptr<DPFrame>> usedDPFrames;
    DPFrame* headF = nullptr;
    DPFrame* tailF = nullptr;
    DPFrame* cmpthF = nullptr;
    std::vector<int> pcands;
    int size_frame_hist = 0;
    int size_frame_out = 0;
    int num_active_frames = 0;
    std::vector<PeakData> peaks;
    bool first = true;
    std::vector<float> dbdata;

    int ringSize = 0;
    int forcedRingOutputs = 0;
    std::vector<float> memPrev;  // the samples preceding the current block, for the history refill
    // Shape the current stream was built with; a call with another shape starts a new stream.
    struct Shape {
        float freq = 0.0f;
        int nlags = 0, n_cands = 0, step = 0, statLen = 0, nframes = 0;
        bool operator==(const Shape&) const = default;
    } streamShape;
    Shape CurrentShape() const;
};

}  // namespace puffkin
