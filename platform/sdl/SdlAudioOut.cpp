/*
 * Plays the mixer through a stereo float device whose callback asks for frames as SDL needs them,
 * or, with no device open, renders the frames due by the clock and discards them.
 */
#include "platform/sdl/SdlAudioOut.h"

#include <SDL.h>

#include <algorithm>

#include "platform/audio/Mixer.h"
#include "platform/system/Log.h"

namespace puffkin {

// SDL gives len in bytes; a stereo float frame takes 8, so 4096 bytes are 512 frames.
void SdlAudioOut::Callback(void* mixer, unsigned char* stream, int len) {
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

bool SdlAudioOut::Open() {
    _audio = SdlSubsystems(SDL_INIT_AUDIO);
    if (_audio.Ok()) {
        SDL_AudioSpec want{}, have{};
        want.freq = kRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 512;  // about 10 ms
        want.callback = &SdlAudioOut::Callback;
        want.userdata = &_mixer;
        // The last 0 allows no format changes: SDL converts if the hardware differs, so the
        // callback can rely on what was asked for.
        _device = AudioDevice(SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0));
        if (_device) SDL_PauseAudioDevice(_device.Id(), 0);
        else _audio.Reset();
    }
    if (!_device)
        Debug::LogWarning(std::string("audio: no output device (") + SDL_GetError() + "); the game runs silent");
    return HasDevice();
}

void SdlAudioOut::DrainWithoutDevice(double now) {
    if (_device) return;
    if (_silentClock < 0) _silentClock = now;
    int frames = int((now - _silentClock) * kRate);
    if (frames <= 0) return;
    // Advances by whole frames, carrying the fraction over, and before the cap, so time beyond a
    // second is skipped.
    _silentClock += double(frames) / kRate;
    frames = std::min(frames, kRate);  // after a stall, a second is enough
    _silentBuffer.resize(std::size_t(kRate) * 2);
    for (int done = 0; done < frames;) {
        const int n = std::min(4096, frames - done);
        _mixer.Render(_silentBuffer.data(), n);
        done += n;
    }
}

}  // namespace puffkin
