#pragma once
// Sound data and the voice mixer shared by every backend.
#include <memory>
#include <string>
#include <vector>

namespace puffkin {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;  // 1 or 2, interleaved
    std::vector<float> samples;
    double LengthSeconds() const {
        return channels > 0 && sampleRate > 0 ? double(samples.size()) / channels / sampleRate : 0.0;
    }
};
using ClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace puffkin
