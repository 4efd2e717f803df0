/*
 * Records from a capture device into a looping buffer that SDL's audio thread fills through
 * Callback while other threads read it. Start closes the earlier device, then Open sizes the
 * buffer, picks a device and sets it running; the buffer must keep its size as long as a device is
 * open. A loss is noticed by a removal event or by polling IsLost, and both end in MarkLost. The
 * loss lasts until an Open succeeds, which OnDeviceAdded attempts with the lengths of the latest
 * Start.
 */
#include "platform/sdl/SdlMicrophone.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/QuietAudioLibrary.h"
#include "platform/system/Log.h"

namespace puffkin {

SdlMicrophone::SdlMicrophone(std::string deviceName) : _wanted(std::move(deviceName)) {
    QuietAudioLibrary();
    _audio = SdlSubsystems(SDL_INIT_AUDIO);
    // Not fatal: Start tries the audio subsystem again.
    if (!_audio.Ok()) Debug::LogWarning(std::string("microphone: SDL audio could not start: ") + SDL_GetError());
}

SdlMicrophone::~SdlMicrophone() { End(); }

std::vector<std::string> SdlMicrophone::ListDevices() {
    std::vector<std::string> names;
    QuietAudioLibrary();
    const SdlSubsystems audio(SDL_INIT_AUDIO);
    if (!audio.Ok()) return names;
    // The 1 asks for capture devices. SDL may answer -1 when it cannot list them, and the loop
    // then does not run.
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    return names;
}

// An exact match is sought before a partial one, so with "Mic 2" and "Mic" present, "Mic" opens
// the second. An empty result makes the callers pass null, SDL's sign for the default device.
std::string SdlMicrophone::Resolve() const {
    if (_wanted.empty()) return {};
    const auto names = ListDevices();
    if (std::find(names.begin(), names.end(), _wanted) != names.end()) return _wanted;
    // A part of the name is enough ("USB" for "USB Audio Device Analog Mono").
    for (const auto& n : names)
        if (n.find(_wanted) != std::string::npos) return n;
    std::string known;
    for (const auto& n : names) known += (known.empty() ? "" : ", ") + ("\"" + n + "\"");
    Debug::LogWarning("microphone: no capture device named \"" + _wanted +
                      "\" (devices: " + (known.empty() ? std::string("none") : known) + "); using the default device");
    return {};
}

void SdlMicrophone::Callback(void* self, std::uint8_t* stream, int len) {
    auto& mic = *static_cast<SdlMicrophone*>(self);
    const int count = int(mic._buffer.size());
    // With an empty buffer the chunks below would be 0 long and the loop would never end.
    if (count == 0) return;
    const int n = len / int(sizeof(float));
    int pos = mic._position.load(std::memory_order_relaxed);
    const auto* in = reinterpret_cast<const float*>(stream);
    for (int i = 0; i < n;) {
        // A block that crosses the end is split: with 16000 samples, position 15900 and a block of
        // 256, 100 go to the end and 156 to the start, leaving the position at 156.
        const int chunk = std::min(n - i, count - pos);
        std::memcpy(mic._buffer.data() + pos, in + i, std::size_t(chunk) * sizeof(float));
        i += chunk;
        pos += chunk;
        if (pos == count) pos = 0;
    }
    // Release pairs with the acquire in GetPosition: whoever sees the new position also sees the
    // samples before it.
    mic._position.store(pos, std::memory_order_release);
    // At least 1, because 0 means that nothing has been delivered yet.
    mic._lastDeliveryMs.store(std::max<std::uint32_t>(1, SDL_GetTicks()), std::memory_order_relaxed);
}

bool SdlMicrophone::Start(int lengthSeconds, int sampleRate) {
    // Closing comes first so that no callback runs while Open replaces the buffer. Rejected
    // arguments therefore also stop a running recording.
    End();
    if (lengthSeconds <= 0 || sampleRate <= 0) return false;
    _lengthSeconds = lengthSeconds;
    _sampleRate = sampleRate;
    // Reopening after a loss tries once a second: one line for the first failure is enough.
    const bool reopening = _lost;
    if (!_audio.Ok()) _audio = SdlSubsystems(SDL_INIT_AUDIO);
    return _audio.Ok() && Open(lengthSeconds, sampleRate, reopening);
}

bool SdlMicrophone::Open(int lengthSeconds, int sampleRate, bool quiet) {
    // One second at 16000 Hz makes 16000 samples, silent until written.
    _buffer.assign(std::size_t(lengthSeconds) * std::size_t(sampleRate), 0.0f);
    _position = 0;

    const std::string name = Resolve();
    SDL_AudioSpec want{}, have{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    want.callback = &SdlMicrophone::Callback;
    want.userdata = this;
    // No ALLOW_* flags: SDL converts whatever the device delivers to exactly this format.
    _device = AudioDevice(SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0));
    if (!_device) {
        if (!quiet)
            Debug::LogWarning("microphone: could not open " +
                              (name.empty() ? std::string("the default capture device") : "\"" + name + "\"") + " (" +
                              SDL_GetError() + "); the game goes on without voice input");
        _buffer.clear();
        // A failed reopening after a loss keeps the earlier answer, so a microphone that once
        // worked still counts as available.
        if (!_lost) _available = 0;
        return false;
    }
    _opened = name.empty() ? "default" : name;
    _available = 1;
    _lost = false;
    _lastDeliveryMs.store(0, std::memory_order_relaxed);
    // SDL opens devices paused, so the first callback comes only after the fields above are set.
    SDL_PauseAudioDevice(_device.Id(), 0);
    Debug::Log("microphone: recording from " + _opened + " at " + std::to_string(sampleRate) + " Hz");
    return true;
}

bool SdlMicrophone::IsLost() const {
    // Without a device the flag alone answers: a microphone never started is not lost.
    if (_lost || !_device) return _lost;
    if (SDL_GetAudioDeviceStatus(_device.Id()) == SDL_AUDIO_STOPPED) MarkLost("the device was removed");
    // A stream that delivered and then stopped; the first block of a new stream may take a
    // while and is not counted. Unsigned ticks: the difference is right across a wrap-around.
    else if (const std::uint32_t last = _lastDeliveryMs.load(std::memory_order_relaxed);
             last != 0 && SDL_GetTicks() - last > kStalledStreamMs)
        MarkLost("no sound has come from it for 2.5 s");
    return _lost;
}

// Does its work once per loss, however often IsLost is polled, so the count and the log do not
// grow. The dead device stays open until the next End or Start.
void SdlMicrophone::MarkLost(const char* why) const {
    if (_lost) return;
    _lost = true;
    ++_losses;
    Debug::LogWarning("microphone: " + DeviceName() + " is gone (" + why + "); waiting for it or another to return");
}

void SdlMicrophone::OnDeviceRemoved(std::uint32_t device) {
    if (_device && device == _device.Id()) MarkLost("the device was removed");
}

void SdlMicrophone::OnDeviceAdded() {
    // A positive length shows that a Start with valid arguments came before.
    if (_lost && _lengthSeconds > 0) Start(_lengthSeconds, _sampleRate);
}

void SdlMicrophone::End() { _device.Reset(); }  // waits for a running callback

void SdlMicrophone::GetData(std::vector<float>& target) const {
    // The lock holds the callback off, so the copy has no half-written block. Samples come in
    // buffer order, not by age; GetPosition tells where the next one goes.
    if (_device) SDL_LockAudioDevice(_device.Id());
    target.assign(_buffer.begin(), _buffer.end());
    if (_device) SDL_UnlockAudioDevice(_device.Id());
}

// Opens a device at most once to find out, then answers from _available, which Open also updates.
bool SdlMicrophone::IsAvailable() const {
    if (_device) return true;
    if (_available >= 0) return _available == 1;
    // Stores 0 and returns false in one step.
    if (!_audio.Ok()) return (_available = 0) == 1;
    // Desktop systems ask no permission: capture is allowed when a device opens.
    const std::string name = Resolve();
    SDL_AudioSpec want{}, have{};
    want.freq = 16000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kDeviceBufferSamples;
    want.callback = [](void*, std::uint8_t*, int) {};
    // The probe is never unpaused, so it records nothing.
    const AudioDevice probe(SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0));
    if (!probe) {
        Debug::LogWarning(std::string("microphone: no capture device available (") + SDL_GetError() +
                          "); the game goes on without voice input");
        _available = 0;
    } else {
        _available = 1;
    }
    return _available == 1;
}

std::string SdlMicrophone::DeviceName() const {
    // The opened name outlives the device, so a loss is logged under the right name.
    if (!_opened.empty()) return _opened;
    return _wanted.empty() ? std::string("default") : _wanted;
}

}  // namespace puffkin
