/*
 * Simulates a microphone whose samples come from a file, a generator function or pushed data, with
 * silence when there is no source. Start sets up a ring buffer and takes the last time given to
 * AdvanceTo as its origin; each later AdvanceTo writes the samples that have fallen due. _written
 * counts the samples since Start and gives both the ring position and the generator's time, while
 * _readIndex is shared by the file and pushed sources.
 */
#include "platform/audio/HeadlessMicrophone.h"

#include <algorithm>

#include "platform/audio/AudioFile.h"
#include "platform/system/Log.h"

namespace puffkin {

HeadlessMicrophone::HeadlessMicrophone() = default;

bool HeadlessMicrophone::SetWavFile(const std::string& path, std::string* error) {
    ClearSource();
    _filePath = path;
    _source = Source::File;
    // Reading the file now reveals a bad one before recording begins. Start reads it again only if
    // its rate differs from the one used here.
    if (PrepareFile(_rate > 0 ? _rate : kFileRateBeforeStart)) return true;
    if (error) *error = _fileError;
    Debug::LogWarning("Could not read microphone input file " + path + " (" + _fileError + "); recording silence");
    ClearSource();
    return false;
}

bool HeadlessMicrophone::PrepareFile(int rate) {
    if (_fileRate == rate) return true;
    // Zero marks the samples as invalid, so a failed read cannot be mistaken for a finished one on
    // the next call.
    _fileRate = 0;
    if (!ReadMonoAudio(_filePath, rate, _fileResampled, _fileError)) return false;
    _fileRate = rate;
    return true;
}

void HeadlessMicrophone::SetGenerator(std::function<float(double)> generator) {
    _generator = std::move(generator);
    _source = _generator ? Source::Generator : Source::None;
}

void HeadlessMicrophone::PushSamples(const std::vector<float>& samples) { PushSamples(samples.data(), samples.size()); }

void HeadlessMicrophone::PushSamples(const float* samples, std::size_t n) {
    // Coming from another source, leftover samples and the read position belong to something else
    // and are dropped.
    if (_source != Source::Pushed) {
        _pushed.clear();
        _readIndex = 0;
        _source = Source::Pushed;
    }
    // Waiting until more than half is consumed means fewer samples are moved than dropped: with
    // 1000 held, nothing happens at 500 read, while at 501 the remaining 499 move to the front.
    if (_readIndex > 0 && _readIndex * 2 > _pushed.size()) {  // drop what has been consumed
        _pushed.erase(_pushed.begin(), _pushed.begin() + std::ptrdiff_t(_readIndex));
        _readIndex = 0;
    }
    _pushed.insert(_pushed.end(), samples, samples + n);
}

void HeadlessMicrophone::ClearSource() {
    _source = Source::None;
    _generator = nullptr;
    _pushed.clear();
    _filePath.clear();
    _fileRate = 0;
    _fileResampled.clear();
    _fileResampled.shrink_to_fit();
    _readIndex = 0;
}

bool HeadlessMicrophone::SourceExhausted() const {
    switch (_source) {
    case Source::None: return true;
    case Source::Generator: return false;
    // Before the first Start the rate is 0 and a file does not count as exhausted.
    case Source::File: return _rate > 0 && _readIndex >= _fileResampled.size();
    case Source::Pushed: return _readIndex >= _pushed.size();
    }
    return true;
}

bool HeadlessMicrophone::Start(int lengthSeconds, int sampleRate) {
    if (!_available) {
        Debug::LogWarning("No microphone available: " + _deviceName + " cannot be opened");
        return false;
    }
    if (lengthSeconds <= 0 || sampleRate <= 0) return false;
    // After a loss a generated voice goes on where it stopped, as a singer who waited would.
    _generatorBase = _lost && sampleRate == _rate ? _generatorBase + _written : 0;
    // These resets must come after the line above, which needs the old values. A loss after 48000
    // samples at 16000 Hz resumes the generator at 3 s; another rate restarts it at 0, as the
    // count would mean a different time.
    _lost = false;
    _rate = sampleRate;
    _buffer.assign(std::size_t(lengthSeconds) * std::size_t(sampleRate), 0.0f);
    _recording = true;
    _startFlicks = _nowFlicks;
    _written = 0;
    if (_source == Source::File) {
        if (!PrepareFile(sampleRate)) {
            Debug::LogWarning("Could not read microphone input file " + _filePath + " (" + _fileError +
                              "); recording silence");
            ClearSource();
        }
        // A file plays from its beginning on each Start, whereas pushed samples not yet read stay
        // queued.
        _readIndex = 0;
    }
    return true;
}

void HeadlessMicrophone::End() { _recording = false; }

void HeadlessMicrophone::Unplug() {
    _available = false;
    if (!_recording) return;
    _recording = false;
    // Only an unplug during recording is a loss. _written stays as it is, so the next Start can
    // tell how far the generator got.
    _lost = true;
    ++_losses;
}

int HeadlessMicrophone::GetPosition() const {
    if (!_recording || _buffer.empty()) return 0;
    // The next write position, which wraps: 170000 samples written into a buffer of 160000 give
    // 10000.
    return int(_written % std::int64_t(_buffer.size()));
}

void HeadlessMicrophone::GetData(std::vector<float>& target) const { target = _buffer; }

float HeadlessMicrophone::NextSample() {
    switch (_source) {
    case Source::None: return 0;
    // The time depends on _written, so AdvanceTo must raise that count only after taking the
    // sample.
    case Source::Generator: return _generator(double(_generatorBase + _written) / double(_rate));
    case Source::File: return _readIndex < _fileResampled.size() ? _fileResampled[_readIndex++] : 0.0f;
    case Source::Pushed: return _readIndex < _pushed.size() ? _pushed[_readIndex++] : 0.0f;
    }
    return 0;
}

void HeadlessMicrophone::AdvanceTo(std::int64_t flicks, const float* leak, int leakFrames, int leakRate) {
    // Stored even when not recording, because Start uses it as the origin.
    _nowFlicks = flicks;
    if (!_recording || _buffer.empty()) return;
    // Integer arithmetic from the clock: the count never drifts.
    const __int128 elapsed = __int128(flicks - _startFlicks);
    // The total due is computed from the start each time, so rounding down never adds up. At 16000
    // Hz in steps of 1/60 s the totals are 266, 533 and 800, adding 266, 267 and 267 samples. The
    // 128-bit product keeps long recordings from overflowing.
    const std::int64_t due = std::int64_t(elapsed * _rate / kFlicksPerSecond);
    const std::int64_t first = _written, count = due - first;
    const bool mixLeak = leak && leakFrames > 0 && leakRate > 0 && _leakGain != 0;
    const std::size_t len = _buffer.size();
    for (std::int64_t k = 0; k < count; ++k) {
        float s = NextSample();
        if (mixLeak) {
            // Linear interpolation into the mixer block that covers the same stretch of time.
            double pos = double(k) * double(leakFrames) / double(count);
            // With 4 samples due and 6 leak frames, k = 3 gives pos 4.5, halfway between frames 4
            // and 5. The clamps keep both indices inside the block, and each stereo frame is
            // averaged to mono.
            int j = std::min(int(pos), leakFrames - 1);
            int j2 = std::min(j + 1, leakFrames - 1);
            float f = float(pos - j);
            float m1 = 0.5f * (leak[2 * j] + leak[2 * j + 1]);
            float m2 = 0.5f * (leak[2 * j2] + leak[2 * j2 + 1]);
            s += _leakGain * (m1 + (m2 - m1) * f);
        }
        // Once the buffer is full, the newest sample replaces the oldest.
        _buffer[std::size_t(_written % std::int64_t(len))] = s;
        ++_written;
    }
}

}  // namespace puffkin
