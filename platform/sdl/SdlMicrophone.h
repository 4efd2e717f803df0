#pragma once
// Microphone capture through SDL: 16000 Hz mono float by default (SDL converts from whatever the
// device delivers), a small device buffer so capture adds little delay, written into the looping
// buffer the pitch loop reads.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/Microphone.h"
#include "platform/sdl/SdlResources.h"

namespace puffkin {

class SdlMicrophone final : public IMicrophone {
public:
    // deviceName empty: the system's default capture device.
    explicit SdlMicrophone(std::string deviceName = {});
    ~SdlMicrophone() override;
    SdlMicrophone(const SdlMicrophone&) = delete;
    SdlMicrophone& operator=(const SdlMicrophone&) = delete;

    bool Start(int lengthSeconds, int sampleRate) override;
    void End() override;
    bool IsRecording() const override { return _device && !IsLost(); }
    int GetPosition() const override { return _position.load(std::memory_order_acquire); }
    int SampleCount() const override { return int(_buffer.size()); }
    void GetData(std::vector<float>& target) const override;
    bool IsAvailable() const override;
    std::string DeviceName() const override;
    std::string UnavailableNotice() const override { return DesktopMicrophoneNotice(DeviceName()); }
    // Lost when SDL reports the device removed or stopped, or when no samples came for
    // kStalledStreamMs (a sound server that went away without a word).
    bool IsLost() const override;
    int LossCount() const override { return _losses; }

    // From the backend's event loop (SDL_AUDIODEVICEREMOVED and SDL_AUDIODEVICEADDED, capture
    // devices only): a removal of ours is a loss; an arrival while lost reopens at once.
    void OnDeviceRemoved(std::uint32_t device);
    void OnDeviceAdded();
    static constexpr std::uint32_t kStalledStreamMs = 2500;

    // Names of the capture devices SDL can see now.
    static std::vector<std::string> ListDevices();
    // Samples per device callback; small, so that capture adds little delay.
    static constexpr int kDeviceBufferSamples = 256;

private:
    static void Callback(void* self, std::uint8_t* stream, int len);
    std::string Resolve() const;  // the name to open, empty for the default
    bool Open(int lengthSeconds, int sampleRate, bool quiet);
    void MarkLost(const char* why) const;

    std::string _wanted;
    std::string _opened;
    SdlSubsystems _audio;  // before the device, which closes first
    AudioDevice _device;   // closed by End before the buffer its callback writes goes
    std::vector<float> _buffer;
    std::atomic<int> _position{0};
    mutable int _available = -1;                    // -1 not asked yet
    std::atomic<std::uint32_t> _lastDeliveryMs{0};  // SDL ticks of the latest callback
    mutable bool _lost = false;
    mutable int _losses = 0;
    int _lengthSeconds = 0, _sampleRate = 0;  // of the latest Start, for reopening
};

}  // namespace puffkin
