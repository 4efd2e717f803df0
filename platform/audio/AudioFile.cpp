/*
 * Decodes sound files block by block with libsndfile and, for mono use, averages the channels and
 * resamples each block with soxr as it arrives. ReadAudioBlocks checks the header, fills in the
 * format and hands cleaned-up samples to a callback; ReadMonoAudio supplies a callback that
 * appends to its output. The resampler holds samples back between blocks, so it must be flushed
 * after the last one or the end of the sound is lost.
 */
#include "platform/audio/AudioFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace puffkin {

namespace {

constexpr std::size_t kBlockFrames = 4096;
constexpr float kLoudest = 16.0f;

// Trailing dots, spaces and newlines go because the reason is put inside longer messages: "System
// error." becomes "System error".
std::string Trimmed(std::string why) {
    while (!why.empty() && (why.back() == '.' || why.back() == ' ' || why.back() == '\n')) why.pop_back();
    return why.empty() ? "unknown error" : why;
}

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SoxrCloser {
    void operator()(soxr* s) const { soxr_delete(s); }
};

}  // namespace

bool ReadAudioBlocks(const std::string& path, AudioFileFormat& format,
                     const std::function<bool(const float*, std::size_t)>& onBlock, std::string& error,
                     double maxSeconds) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndCloser> f(sf_open(path.c_str(), SFM_READ, &info));
    if (!f) {
        // A failed open leaves no handle, so the reason comes from the library-wide error that a
        // null handle selects.
        error = Trimmed(sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.channels > 64) {
        error = "the file claims " + std::to_string(info.channels) + " channels";
        return false;
    }
    if (info.samplerate < kMinAudioFileRate || info.samplerate > kMaxAudioFileRate) {
        error = "its sample rate of " + std::to_string(info.samplerate) + " Hz is outside " +
                std::to_string(kMinAudioFileRate) + " to " + std::to_string(kMaxAudioFileRate) +
                " Hz; convert it to a usual rate such as 44100 Hz";
        return false;
    }
    // The format must be filled in before the first block, since callbacks read the rate and
    // channel count from it.
    format.rate = info.samplerate;
    format.channels = info.channels;
    const double maxFrames = maxSeconds * info.samplerate;
    double frames = 0;
    try {
        std::vector<float> block(kBlockFrames * std::size_t(info.channels));
        while (true) {
            const sf_count_t got = sf_readf_float(f.get(), block.data(), sf_count_t(kBlockFrames));
            if (got < 0) {
                error = Trimmed(sf_strerror(f.get()));
                return false;
            }
            if (got == 0) break;
            frames += double(got);
            // The limit counts decoded frames. At 44100 Hz and 3600 s it is 158,760,000 frames:
            // reaching it exactly passes, and the block that crosses it is not delivered, though
            // earlier ones already were.
            if (frames > maxFrames) {
                error = "it holds more than " + std::to_string(int(maxSeconds)) + " s of audio; cut it shorter";
                return false;
            }
            // Damaged float data can hold NaN, infinity or values near the float limit, which
            // would poison every later sum and the resampler: NaN reads as silence, and the rest
            // is held to 24 dB above full scale, far beyond any real recording.
            for (std::size_t i = 0; i < std::size_t(got) * std::size_t(info.channels); ++i) {
                float& s = block[i];
                s = std::isnan(s) ? 0.0f : std::clamp(s, -kLoudest, kLoudest);
            }
            // A callback that stops the reading has to set error itself; nothing is written to it
            // here.
            if (!onBlock(block.data(), std::size_t(got))) return false;
        }
        // A damaged stream can stop decoding early without an error code; sf_error tells.
        if (sf_error(f.get()) != SF_ERR_NO_ERROR) {
            error = Trimmed(sf_strerror(f.get()));
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read it";
        return false;
    }
    return true;
}

bool ReadMonoAudio(const std::string& path, int targetRate, std::vector<float>& out, std::string& error,
                   double maxSeconds) {
    out.clear();
    if (targetRate < kMinAudioFileRate || targetRate > kMaxAudioFileRate) {
        error = "cannot resample to " + std::to_string(targetRate) + " Hz";
        return false;
    }
    std::unique_ptr<soxr, SoxrCloser> resampler;
    std::vector<float> mono(kBlockFrames), resampled;
    double ratio = 1.0;
    AudioFileFormat format;
    // Feeds n mono samples to the resampler and appends what comes out, repeating until the input
    // is used up. The output space follows the rate ratio: 4096 samples going from 44100 to 16000
    // Hz need 1487 after rounding up, plus 64 spare. A flush has room for just 64 per pass, so it
    // repeats until a pass yields nothing.
    auto resample = [&](const float* in, std::size_t n) -> bool {
        // Input null with n == 0 flushes the resampler's tail.
        std::size_t used = 0;
        do {
            std::size_t idone = 0, odone = 0;
            const std::size_t left = n - used;
            resampled.resize(std::size_t(std::ceil(double(left) * ratio)) + 64);
            soxr_error_t err = soxr_process(resampler.get(), in ? in + used : nullptr, left, &idone, resampled.data(),
                                            resampled.size(), &odone);
            if (err) {
                error = std::string("resampling failed: ") + err;
                return false;
            }
            out.insert(out.end(), resampled.begin(), resampled.begin() + std::ptrdiff_t(odone));
            used += idone;
            // Ends a drained flush, and keeps a call that neither takes nor yields samples from
            // looping forever.
            if (odone == 0 && (!in || idone == 0)) break;
        } while (!in || used < n);
        return true;
    };
    auto onBlock = [&](const float* frames, std::size_t count) -> bool {
        // Created on the first block because the file's rate is unknown until then. With equal
        // rates there is no resampler and the mono samples go straight to out.
        if (!resampler && format.rate != targetRate) {
            soxr_error_t err = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
            resampler.reset(soxr_create(format.rate, targetRate, 1, &err, &io, &q, nullptr));
            if (err || !resampler) {
                error = std::string("cannot resample to ") + std::to_string(targetRate) + " Hz: " + (err ? err : "");
                return false;
            }
            ratio = double(targetRate) / double(format.rate);
        }
        mono.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            float s = 0;
            for (int c = 0; c < format.channels; ++c) s += frames[i * std::size_t(format.channels) + std::size_t(c)];
            // Averaging rather than adding keeps the result within the range of the input
            // channels.
            mono[i] = s / float(format.channels);
        }
        if (!resampler) {
            out.insert(out.end(), mono.begin(), mono.end());
            return true;
        }
        return resample(mono.data(), count);
    };
    try {
        if (!ReadAudioBlocks(path, format, onBlock, error, maxSeconds)) {
            out.clear();
            return false;
        }
        // An empty file never creates a resampler, so it skips the flush and succeeds with an
        // empty result.
        if (resampler && !resample(nullptr, 0)) {
            out.clear();
            return false;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        error = "not enough memory to read it";
        return false;
    }
    return true;
}

}  // namespace puffkin
