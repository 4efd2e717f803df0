#pragma once
// Decimating low-pass filter for the coarse correlation pass: a Hann-tapered ideal low-pass,
// evaluated only at the kept output instants, with its delay line carried from block to block.
#include <cstddef>
#include <vector>

namespace puffkin {

class Params;

class Downsample {
public:
    static constexpr float filterLength = 0.005f;  // seconds

    int FFIR_fsize = 0;
    std::vector<float> FFIR_co;
    std::vector<float> FFIR_mem;
    std::vector<float> FFIR_state = std::vector<float>(1000, 0.0f);
    std::vector<float> b = std::vector<float>(2048, 0.0f);
    int ncoeff = 127;
    int ncoefft = 0;

    // Fills out with a pool array (the caller hands it back) and returns true, or returns false
    // when there is nothing to produce or the filter refused the block.
    bool GetDownsampledData(const std::vector<float>& fdata, int buffsize, int nframes, int decimate, float toFreq,
                            const Params& par, bool first, bool last_time, std::vector<float>& out);

    // input == nullptr stands for an absent block. With decimate 1 nothing is filtered or copied:
    // foutput is left empty and the caller uses the input block itself.
    bool Apply(const std::vector<float>* input, int buff_size, std::vector<float>& foutput, int state_idx, double freq,
               int& samsds, int decimate, bool first, bool last_time);

    // Designs a half filter into coef (coef[0] is the centre tap); nf is made odd.
    static void lc_lin_fir(float fc, int& nf, float* coef);

    // init: bit 0 = first block of a stream, bit 1 = last block of a stream.
    void doFFIR(const std::vector<float>& input, int insize, std::vector<float>& output, int& outsize, int state_idx,
                int ncoef, const float* fc, int skip, int init);

    std::size_t ScratchFloats() const { return work.size(); }

private:
    std::vector<float> work;  // delay line followed by the block, so every output is one dot product
};

}  // namespace puffkin
