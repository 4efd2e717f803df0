#pragma once
// The browser's microphone: getUserMedia with the browser's voice processing switched off (echo
// cancellation, noise suppression and automatic gain flatten a sung tone and smear its pitch), an
// AudioWorklet that hands the page's audio blocks over, converted here to the capture rate and
// written into the looping buffer. Asking for the microphone is the recording permission: Start
// succeeds at once and the buffer fills once the player allows it. After a refusal the page shows
// how to allow it, IsAvailable turns false and the buffer stays silent until the player does.
#include <string>

#include "platform/audio/Microphone.h"
#include "platform/system/Translation.h"
#include "platform/web/LoopingCapture.h"

namespace puffkin {

class WebMicrophone final : public IMicrophone {
public:
    enum class State { Idle = 0, Asking = 1, Recording = 2, Refused = 3, Unsupported = 4, Failed = 5 };

    WebMicrophone();
    ~WebMicrophone() override;
    WebMicrophone(const WebMicrophone&) = delete;
    WebMicrophone& operator=(const WebMicrophone&) = delete;

    bool Start(int lengthSeconds, int sampleRate) override;
    void End() override;
    bool IsRecording() const override { return _capture.started() && !_lost; }
    int GetPosition() const override { return _capture.position(); }
    int SampleCount() const override { return _capture.sampleCount(); }
    void GetData(std::vector<float>& target) const override { target = _capture.buffer(); }
    bool IsAvailable() const override { return _state != State::Refused && _state != State::Unsupported; }
    std::string DeviceName() const override { return _device; }
    // Before the player has answered; a refusal gets the page's own line, which says how to undo it.
    std::string UnavailableNotice() const override { return Tr("Allow the microphone for this page to play."); }
    // The track ended while recording (unplugged, or the system took it away); lost until the
    // page reports recording again.
    bool IsLost() const override { return _lost; }
    int LossCount() const override { return _losses; }

    State state() const { return _state; }
    const LoopingCapture& capture() const { return _capture; }

    // Called from the page's script.
    void OnBlock(const float* samples, int count, int rate) { _capture.Push(samples, count, rate); }
    void OnState(State state, std::string detail);

private:
    LoopingCapture _capture;
    State _state = State::Idle;
    std::string _device;
    bool _lost = false;
    int _losses = 0;
};

}  // namespace puffkin
