#include "pitch/MicrophonePitchDetector.h"

#include <stdexcept>
#include <string>

#include "platform/audio/Microphone.h"
#include "platform/engine/Engine.h"
#include "platform/system/Log.h"

namespace puffkin {

IMicrophone& MicrophonePitchDetector::Mic() const { return engine().Microphone(); }

bool MicrophonePitchDetector::Record() const { return attached() && Mic().IsRecording(); }

void MicrophonePitchDetector::Record(bool on) {
    // A lost device already has a loop waiting for it to come back.
    if (on) {
        if (!Mic().IsRecording() && !_run.lost) StartMic();
    } else if (Mic().IsRecording() || _run.lost) {
        _run.recording = false;
    }
}

RAPTPitchDetector& MicrophonePitchDetector::Detector() {
    if (!_run.tracker)
        _run.tracker = std::make_unique<RAPTPitchDetector>(static_cast<float>(micSampleRate), 50.0f, 800.0f);
    return *_run.tracker;
}

FastPitch& MicrophonePitchDetector::Fast() {
    if (!_run.fast) _run.fast = std::make_unique<FastPitch>(micSampleRate);
    return *_run.fast;
}

void MicrophonePitchDetector::ToggleRecord() { Record(!Mic().IsRecording()); }

void MicrophonePitchDetector::StartMic() { StartRoutine(RecordingLoop()); }

void MicrophonePitchDetector::StopMic() { _run.recording = false; }

void MicrophonePitchDetector::OnDestroy() {
    // The loop dies with the object; do not leave the device recording behind it.
    if (_run.runsActive > 0 && Mic().IsRecording()) Mic().End();
}

void MicrophonePitchDetector::ReadFast(const std::vector<float>& ring, int from, int to) {
    const int L = int(ring.size());
    if (L < 1) return;
    FastPitch& fast = Fast();
    int made = 0;
    if (to >= from) {
        made += fast.Push(std::span<const float>(ring.data() + from, std::size_t(to - from)));
    } else {
        made += fast.Push(std::span<const float>(ring.data() + from, std::size_t(L - from)));
        made += fast.Push(std::span<const float>(ring.data(), std::size_t(to)));
    }
    if (made > 0) onFastPitch.Invoke(fast.Reading());
}

Routine MicrophonePitchDetector::RecordingLoop() {
    IMicrophone& mic = Mic();
    _run.recording = true;
    ++_run.runsStarted;
    if (!mic.Start(1, micSampleRate) || mic.SampleCount() < 1) {
        _run.recording = false;
        Debug::LogWarning("Microphone could not be started (" + mic.DeviceName() +
                          "): the voice cannot be heard; connect a microphone and switch recording on again");
        co_return;
    }
    ++_run.runsActive;
    struct RunGuard {
        int& active;
        ~RunGuard() { --active; }
    } guard{_run.runsActive};

    int L = mic.SampleCount();
    std::vector<float> readBuffer(static_cast<std::size_t>(L), 0.0f);
    std::vector<float> pitchList;
    pitchList.reserve(64);
    const int required = RAPTPitchDetector::RequiredSampleCount(static_cast<float>(micSampleRate));
    int prevRecPos = 0;
    int pos = 0;
    int fastPos = 0;
    Fast().Reset();
    while (true) {
        if (!_run.recording) {
            mic.End();
            co_return;
        }
        prevRecPos = pos;
        // Also wakes when the device stopped under this run (another run ended it): the
        // position then stands still and the wait would never end. Between the tracker's
        // stretches it wakes for every hop of the fast reading; the tracker still gets exactly
        // the stretches it got before.
        while (true) {
            const int fastNeed = Fast().SamplesToNextReading();
            co_await WaitUntil([&mic, &prevRecPos, &fastPos, &L, required, fastNeed] {
                if (!mic.IsRecording()) return true;
                const int at = mic.GetPosition();
                return ((at - prevRecPos + L) % L) > required || ((at - fastPos + L) % L) >= fastNeed;
            });
            if (!mic.IsRecording() || ((mic.GetPosition() - prevRecPos + L) % L) > required) break;
            const int at = mic.GetPosition();
            mic.GetData(readBuffer);
            ReadFast(readBuffer, fastPos, at);
            fastPos = at;
        }
        if (mic.IsLost()) {
            _run.lost = true;
            Debug::LogWarning("Microphone lost (" + mic.DeviceName() +
                              "): unplugged or its sound server stopped; waiting for a microphone to record again");
            mic.End();
            // Until one records again, or recording is switched off.
            // Back once sound flows again: an opened device can take a while for its first block.
            auto open = [&mic] { return !mic.IsLost() && mic.IsRecording(); };
            auto back = [&mic, open] { return open() && mic.GetPosition() > 0; };
            while (_run.recording) {
                // Some devices answer later (a browser asks the system first), and some come
                // back by themselves (the desktop's device-added event): wait for either.
                const bool opened = mic.Start(1, micSampleRate);
                const double until = engine().Time() + (opened ? kFirstSoundSeconds : kReopenSeconds);
                co_await WaitUntil(
                    [this, back, until] { return back() || !_run.recording || engine().Time() >= until; });
                if (back()) break;
            }
            _run.lost = false;
            if (!_run.recording) {
                mic.End();
                co_return;
            }
            Debug::Log("Microphone recording again (" + mic.DeviceName() + ")");
            // A new buffer from index 0, and a tracker without the half-analysed sound from before.
            L = mic.SampleCount();
            readBuffer.assign(static_cast<std::size_t>(L), 0.0f);
            _run.tracker.reset();
            pos = mic.GetPosition();
            fastPos = pos;
            Fast().Reset();
            continue;
        }
        if (!mic.IsRecording()) co_return;
        pos = mic.GetPosition();
        mic.GetData(readBuffer);
        ReadFast(readBuffer, fastPos, pos);
        fastPos = pos;
        float db = 0.0f;
        try {
            Detector().getPitch(readBuffer, prevRecPos, pos, db, static_cast<float>(micSampleRate), true,
                                !_run.recording, pitchList);
        } catch (const std::invalid_argument& e) {
            // Only a capture rate the tracker cannot work with gets here; it will not improve.
            Debug::LogWarning(std::string("Pitch detection stopped: ") + e.what() + " (microphone rate " +
                              std::to_string(micSampleRate) + " Hz)");
            _run.recording = false;
            mic.End();
            co_return;
        }
        const int samples = (pos - prevRecPos + L) % L;
        if (samples >= 1) onPitchDetected.Invoke(pitchList, samples, db);
    }
}

}  // namespace puffkin
