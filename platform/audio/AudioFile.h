#pragma once
// Sound files read block by block, whatever their header claims: memory and time follow the
// audio actually in the file and the limits below, never the header's frame count or rate.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace puffkin {

// Rates outside this band are refused: below it a small file would stand for hours of audio
// once resampled, above it no recording device writes.
constexpr int kMinAudioFileRate = 4000;
constexpr int kMaxAudioFileRate = 768000;
// Longest file read, in seconds of audio (a level or a recording to analyse is far shorter).
constexpr double kMaxAudioFileSeconds = 3600.0;

struct AudioFileFormat {
    int rate = 0;
    int channels = 0;
};

// Calls onBlock with interleaved frames (at most a few thousand at a time) until the file ends.
// False with a reason in error when the file cannot be opened or read (libsndfile's reason), its
// rate or channel count is absurd, it holds more than maxSeconds, or onBlock returns false.
bool ReadAudioBlocks(const std::string& path, AudioFileFormat& format,
                     const std::function<bool(const float* frames, std::size_t count)>& onBlock, std::string& error,
                     double maxSeconds = kMaxAudioFileSeconds);

// The whole file mixed to mono and resampled to targetRate as it is read (a streaming
// band-limited resampler, so a file at 44.1 kHz reaches 16 kHz without aliasing).
bool ReadMonoAudio(const std::string& path, int targetRate, std::vector<float>& out, std::string& error,
                   double maxSeconds = kMaxAudioFileSeconds);

}  // namespace puffkin
