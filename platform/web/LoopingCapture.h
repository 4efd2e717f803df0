#pragma once
// The looping capture buffer behind the browser microphone: audio blocks arrive from the page at
// the audio context's rate, are converted to the game's capture rate and written circularly from
// index 0, the way the pitch loop reads a capture device.
#include <cstdint>
#include <vector>

#include "platform/web/StreamResampler.h"

namespace puffkin {

class LoopingCapture {
public:
    // A buffer of lengthSeconds * sampleRate samples, all zero, position 0.
    void Start(int lengthSeconds, int sampleRate);
    void Stop();
    bool started() const { return !_buffer.empty(); }
    // A block of mono samples captured at inputRate (a change of rate starts a new conversion).
    void Push(const float* samples, int count, int inputRate);
    int position() const { return _position; }
    int sampleCount() const { return int(_buffer.size()); }
    int sampleRate() const { return _rate; }
    const std::vector<float>& buffer() const { return _buffer; }
    // Samples written since Start, at the capture rate.
    std::int64_t totalWritten() const { return _total; }

private:
    std::vector<float> _buffer;
    int _position = 0;
    int _rate = 0;
    std::int64_t _total = 0;
    StreamResampler _resampler;
    std::vector<float> _converted;
};

}  // namespace puffkin
