#pragma once
// A microphone without hardware: its signal comes from a WAV file, a generator or pushed samples,
// and it records into the looping buffer exactly as fast as the deterministic clock advances
// (the total number of samples is computed from the clock's time as an integer, so there is no
// drift). When the source runs out it records silence. Optionally the sound the mixer plays is
// mixed in at a gain (the speaker leaking into the microphone).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/Microphone.h"

namespace puffkin {

class HeadlessMicrophone : public IMicrophone {
public:
    HeadlessMicrophone();

    // Sources (each replaces the previous one).
    // Reads the file (any usual rate, mixed to mono, resampled to the recording rate); false with
    // the reason in error when it cannot be read, and the microphone then records silence.
    bool SetWavFile(const std::string& path, std::string* error = nullptr);
    // Called with the time in seconds since Start for every sample (after a loss, since the Start
    // before it, less the time the device was away).
    void SetGenerator(std::function<float(double t)> generator);
    // Samples at the recording rate, consumed in order as the clock advances.
    void PushSamples(const std::vector<float>& samples);
    void PushSamples(const float* samples, std::size_t n);
    void ClearSource();
    bool SourceExhausted() const;

    void SetAvailable(bool available) { _available = available; }
    // The device goes away as a USB headset does when pulled out: a running recording stops and
    // counts as lost, and Start fails until Plug. Samples due meanwhile are never heard.
    void Unplug();
    void Plug() { _available = true; }
    void SetDeviceName(std::string name) { _deviceName = std::move(name); }
    // Mixer output at this gain is added to the signal (0 = off).
    void SetMixerLeakGain(float gain) { _leakGain = gain; }
    float mixerLeakGain() const { return _leakGain; }

    // The clock, in flicks (1/705600000 s, which divides every common sample and frame rate).
    static constexpr std::int64_t kFlicksPerSecond = 705600000;
    // Records every sample due up to this time. `leak` holds the mixer's stereo output for the
    // time since the previous call (frames at leakRate), or is null.
    void AdvanceTo(std::int64_t flicks, const float* leak = nullptr, int leakFrames = 0, int leakRate = 0);

    // IMicrophone
    bool Start(int lengthSeconds, int sampleRate) override;
    void End() override;
    bool IsRecording() const override { return _recording; }
    bool IsLost() const override { return _lost; }
    int LossCount() const override { return _losses; }
    int GetPosition() const override;
    int SampleCount() const override { return int(_buffer.size()); }
    void GetData(std::vector<float>& target) const override;
    bool IsAvailable() const override { return _available; }
    std::string DeviceName() const override { return _deviceName; }
    // Stands in for the desktop's device in scripted runs and tests.
    std::string UnavailableNotice() const override { return DesktopMicrophoneNotice(_deviceName); }

    std::int64_t totalSamplesRecorded() const { return _written; }
    int sampleRate() const { return _rate; }

private:
    enum class Source { None, File, Generator, Pushed };
    float NextSample();
    bool PrepareFile(int rate);
    static constexpr int kFileRateBeforeStart = 16000;  // the tracker's rate; redone at Start if another

    Source _source = Source::None;
    std::string _filePath, _fileError;
    int _fileRate = 0;  // rate of _fileResampled, 0 when not read
    std::vector<float> _fileResampled;
    std::function<float(double)> _generator;
    std::vector<float> _pushed;
    std::size_t _readIndex = 0;  // next sample of file or pushed data

    std::vector<float> _buffer;
    int _rate = 0;
    bool _recording = false;
    bool _available = true;
    bool _lost = false;
    int _losses = 0;
    std::string _deviceName = "Headless microphone";
    std::int64_t _startFlicks = 0, _nowFlicks = 0;
    std::int64_t _written = 0;        // samples recorded since Start
    std::int64_t _generatorBase = 0;  // samples generated before the latest loss
    float _leakGain = 0;
};

}  // namespace puffkin
