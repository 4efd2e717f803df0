#include "pitch/StreamReplay.h"

#include <algorithm>

namespace puffkin {

StreamReplayResult ReplayAsMicrophone(RAPTPitchDetector& tracker, const std::vector<float>& samples, int sampleRate,
                                      int chunk) {
    StreamReplayResult result;
    const int L = std::max(sampleRate, 1);  // one second
    const long long total = static_cast<long long>(samples.size());
    const int required = RAPTPitchDetector::RequiredSampleCount(static_cast<float>(sampleRate));
    if (total < required) {
        // Let the tracker raise its own error with its own message.
        std::vector<float> shortBuf(samples);
        float db = 0;
        tracker.getPitch(shortBuf, db, static_cast<float>(sampleRate));
        return result;
    }
    chunk = std::clamp(chunk, 1, L / 2);
    std::vector<float> ring(static_cast<std::size_t>(L), 0.0f);
    std::vector<float> list;
    long long written = 0;  // samples written into the ring so far
    int writePos = 0;
    int prevRecPos = 0;
    auto pending = [&] { return (writePos - prevRecPos + L) % L; };
    auto write = [&](long long n, bool zeros) {
        for (long long i = 0; i < n; ++i) {
            ring[static_cast<std::size_t>(writePos)] = zeros ? 0.0f : samples[static_cast<std::size_t>(written + i)];
            writePos = (writePos + 1) % L;
        }
        if (!zeros) written += n;
    };
    auto call = [&](bool last) {
        int pos = writePos;
        float db = 0;
        tracker.getPitch(ring, prevRecPos, pos, db, static_cast<float>(sampleRate), true, last, list);
        const int consumed = (pos - prevRecPos + L) % L;
        // The capture loop raises no event for a call that consumed nothing; the last call's
        // frames are the end of the audio and are kept.
        if (consumed >= 1 || last) {
            result.f0.insert(result.f0.end(), list.begin(), list.end());
            if (consumed >= 1) ++result.calls;
        }
        prevRecPos = pos;
    };
    while (written < total) {
        write(std::min<long long>(chunk, total - written), false);
        if (pending() > required && written < total) call(false);
    }
    // The end: whatever is pending (the unconsumed look-ahead included) goes into a last call;
    // too short a remainder is completed with silence, which adds no frame of its own.
    if (pending() < required) write(required - pending(), true);
    call(true);
    return result;
}

}  // namespace puffkin
