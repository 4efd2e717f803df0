#pragma once
// Sound out: an SDL playback device whose callback pulls the mixer. Without a device the mixer is
// drained by the wall clock instead, so voices still end and free their slots.
#include <vector>

#include "platform/sdl/SdlResources.h"

namespace puffkin {

class Mixer;

class SdlAudioOut {
public:
    static constexpr int kRate = 48000;

    explicit SdlAudioOut(Mixer& mixer) : _mixer(mixer) {}
    SdlAudioOut(const SdlAudioOut&) = delete;
    SdlAudioOut& operator=(const SdlAudioOut&) = delete;

    // Opens the default playback device; false (with a log line) when there is none.
    bool Open();
    bool HasDevice() const { return bool(_device); }
    // Without a device: renders the mixer for the time since the last call (`now` in seconds).
    void DrainWithoutDevice(double now);

private:
    static void Callback(void* mixer, unsigned char* stream, int len);

    Mixer& _mixer;  // outlives the device: closing it waits for a running callback
    SdlSubsystems _audio;
    AudioDevice _device;
    double _silentClock = -1;
    std::vector<float> _silentBuffer;
};

}  // namespace puffkin
