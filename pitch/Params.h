#pragma once
// Tuning values of the pitch tracker and the sample counts derived from them for one rate.
namespace puffkin {

class Params {
public:
    static constexpr float STAT_WSIZE = 0.03f;  // stationarity window, seconds
    static constexpr float STAT_AINT = 0.02f;   // distance between the two stationarity windows

    float READ_SIZE = 0.2f;
    float trans_cost = 0.005f;
    float trans_amp = 0.5f;
    float trans_spec = 0.5f;
    float voice_bias = 0.0f;
    double double_cost = 0.4;
    int n_cands = 20;
    float cand_thresh = 0.4f;

    Params();
    Params(float minf0, float maxf0);
    Params(float sampleRate, float minf0, float maxf0);

    // Recomputes every derived value; throws std::invalid_argument("Invalid parameters")
    // when a block cannot hold one frame. Values computed before the test stay stored.
    void RecalculateParams();

    // Settable values: every setter stores and recalculates.
    float freq() const { return _freq; }
    void freq(float v) {
        _freq = v;
        RecalculateParams();
    }
    float maxF0() const { return _maxf0; }
    void maxF0(float v) {
        _maxf0 = v;
        RecalculateParams();
    }
    float minF0() const { return _minf0; }
    void minF0(float v) {
        _minf0 = v;
        RecalculateParams();
    }
    float frame_step() const { return _framestep; }
    void frame_step(float v) {
        _framestep = v;
        RecalculateParams();
    }
    float wind_dur() const { return _winddur; }
    void wind_dur(float v) {
        _winddur = v;
        RecalculateParams();
    }
    float lag_weight() const { return _lagweight; }
    void lag_weight(float v) {
        _lagweight = v;
        RecalculateParams();
    }
    double freq_weight() const { return _freqweight; }
    void freq_weight(double v) {
        _freqweight = v;
        RecalculateParams();
    }

    // Derived values.
    int step() const { return _step; }
    int size() const { return _size; }
    int start() const { return _start; }
    int stop() const { return _stop; }
    int nlags() const { return _nlags; }
    int ncomp() const { return _ncomp; }
    double freqwt() const { return _freqwt; }
    float lagwt() const { return _lagwt; }
    int pad() const { return _pad; }
    int agap() const { return _agap; }
    int ind() const { return _ind; }
    int stat_wsize() const { return _statwsize; }
    int nframes() const { return _nframes; }
    int sdstep() const { return _sdstep; }
    int buffsize() const { return _buffsize; }

private:
    float _freq = 16000.0f;
    float _maxf0 = 800.0f;
    float _minf0 = 50.0f;
    float _framestep = 0.015f;
    float _winddur = 0.01125f;
    float _lagweight = 0.3f;
    double _freqweight = 0.02;

    int _step = 0;
    int _size = 0;
    int _start = 0;
    int _stop = 0;
    int _nlags = 0;
    int _ncomp = 0;
    double _freqwt = 0.0;
    float _lagwt = 0.0f;
    int _pad = 0;
    int _agap = 0;
    int _ind = 0;
    int _statwsize = 0;
    int _nframes = 0;
    int _sdstep = 0;
    int _buffsize = 0;
};

}  // namespace puffkin
