/*
 * Resamples incoming blocks to the capture rate and writes them into a ring buffer; an empty
 * buffer means stopped, so Push does nothing before Start or after Stop.
 */
#include "platform/web/LoopingCapture.h"

#include <algorithm>
#include <cstring>

namespace puffkin {

void LoopingCapture::Start(int lengthSeconds, int sampleRate) {
    _rate = sampleRate;
    _buffer.assign(std::size_t(std::max(0, lengthSeconds)) * std::size_t(std::max(0, sampleRate)), 0.0f);
    _position = 0;
    _total = 0;
    _resampler = StreamResampler();
}

void LoopingCapture::Stop() {
    _buffer.clear();
    _position = 0;
}

void LoopingCapture::Push(const float* samples, int count, int inputRate) {
    if (_buffer.empty() || count <= 0 || inputRate <= 0) return;
    if (_resampler.inputRate() != inputRate || _resampler.outputRate() != _rate) _resampler.Reset(inputRate, _rate);
    _converted.clear();
    _resampler.Process(samples, count, _converted);
    const int n = int(_converted.size());
    const int length = int(_buffer.size());
    // A block longer than the buffer only leaves its last second.
    int from = std::max(0, n - length);
    // Skipped samples still advance the position: with length 10, position 8 and 25 converted
    // samples, from is 15, writing starts at (8 + 15) % 10 = 3 and ends at 3 again after one full
    // turn.
    int pos = int((_position + std::int64_t(from)) % length);
    for (int i = from; i < n;) {
        const int chunk = std::min(n - i, length - pos);
        std::memcpy(_buffer.data() + pos, _converted.data() + i, std::size_t(chunk) * sizeof(float));
        i += chunk;
        pos += chunk;
        if (pos == length) pos = 0;
    }
    _position = pos;
    _total += n;
}

}  // namespace puffkin
