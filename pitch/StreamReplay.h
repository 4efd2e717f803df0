#pragma once
// Replays recorded audio through the tracker the way the capture loop feeds it: the samples
// arrive in engine-frame sized chunks in a one-second looping buffer, the tracker is called
// once more than RequiredSampleCount samples are pending, results of calls that consumed
// nothing are dropped, and the end of the audio is analysed by a last call whose frames are
// always kept.
#include <vector>

#include "pitch/RAPTPitchDetector.h"

namespace puffkin {

struct StreamReplayResult {
    std::vector<float> f0;  // settled frames, oldest first
    int calls = 0;          // tracker calls that consumed samples (events the loop would raise)
};

// chunk: samples that arrive per engine frame (sampleRate / 60 for a 60 fps game).
// Throws std::invalid_argument (the tracker's too-short error) for audio shorter than
// RequiredSampleCount(sampleRate).
StreamReplayResult ReplayAsMicrophone(RAPTPitchDetector& tracker, const std::vector<float>& samples, int sampleRate,
                                      int chunk);

}  // namespace puffkin
