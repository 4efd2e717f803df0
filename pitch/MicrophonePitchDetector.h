#pragma once
// Scene component that connects the platform microphone to the pitch tracker: it records into
// a one-second looping buffer, waits until enough new samples have arrived, hands the new
// stretch to the streaming tracker and announces every consumed stretch through onPitchDetected.
#include <memory>
#include <vector>

#include "pitch/FastPitch.h"
#include "pitch/RAPTPitchDetector.h"
#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class IMicrophone;

// Settled F0 values in Hz (0 = unvoiced, oldest first), samples consumed, level in dB.
using PitchEvent = Event<const std::vector<float>&, int, float>;
// The newest fast reading, raised on every engine frame at which a 15 ms hop was completed.
using FastPitchEvent = Event<const FastReading&>;

class MicrophonePitchDetector : public ComponentOf<MicrophonePitchDetector> {
public:
    PitchEvent onPitchDetected;
    FastPitchEvent onFastPitch;
    int micSampleRate = 16000;

    // A copy takes the settings and listeners, not the tracker or a running capture.

    // Whether the capture device is recording. true starts the capture loop unless the device
    // already records; false makes a running loop stop at its next step.
    bool Record() const;
    void Record(bool on);
    RAPTPitchDetector& Detector();
    FastPitch& Fast();
    void ToggleRecord();
    void StartMic();  // a new run of the loop, whatever the device is doing
    void StopMic();

    // The device went away while recording: the loop tries to open one again every
    // kReopenSeconds and goes on with a fresh tracker once sound comes from it.
    bool microphoneLost() const { return _run.lost; }
    static constexpr double kReopenSeconds = 1.0;
    static constexpr double kFirstSoundSeconds = 5.0;  // an opened device's first block may be late

    // Capture runs started and how many are running now (diagnostics, tests).
    int RunsStarted() const { return _run.runsStarted; }
    int RunsActive() const { return _run.runsActive; }

    void OnDestroy() override;

private:
    Routine RecordingLoop();
    void ReadFast(const std::vector<float>& ring, int from, int to);
    IMicrophone& Mic() const;
    struct Run {
        std::unique_ptr<RAPTPitchDetector> tracker;  // created on first use
        std::unique_ptr<FastPitch> fast;             // likewise
        bool recording = false;
        bool lost = false;
        int runsStarted = 0;
        int runsActive = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
