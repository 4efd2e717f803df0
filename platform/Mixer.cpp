/*
 * Mixes many clips into one interleaved stereo stream. Play sets up a voice in a fixed set of
 * slots and returns its id; Render clears the output, lets MixVoice add each voice that isn't
 * free, then applies the master volume and clamps. A voice goes from Playing to Stopping to Free,
 * or straight to Free when a one-shot runs out, and short fades at its start, end and stop avoid
 * clicks. One mutex guards voices and master volume, so a control call waits while a block is
 * being rendered.
 */
#include "platform/Mixer.h"

#include <algorithm>
#include <cmath>

namespace puffkin {

// A slot that MixVoice frees still holds its clip until the next Play scans the slots, so sample
// data is not deallocated while rendering.
struct Mixer::Voice {
    enum class State : std::uint8_t { Free, Playing, Stopping };
    State state = State::Free;
    VoiceId id = 0;
    ClipPtr clip;  // keeps data alive; released on the main thread only
    const float* data = nullptr;
    long frames = 0;
    int channels = 1;
    double pos = 0;       // read position in clip frames
    double baseStep = 1;  // clip frames per output frame at rate 1
    float rate = 1;
    float volume = 1;
    float gainNow = 1;    // smoothed towards volume
    bool loop = false;
    int age = 0;          // output frames rendered, for the fade-in
    float stopGain = 1;   // falls to 0 while stopping
    std::uint64_t order = 0;
};

namespace {

constexpr float kMinRate = 1.0f / 64.0f;
constexpr float kMaxRate = 64.0f;

// The result is always above zero, so a one-shot keeps moving towards its end: 0 becomes 1/64 and
// 100 becomes 64.
float ClampRate(float rate) {
    if (!(rate > kMinRate)) return kMinRate;  // also catches NaN
    return std::min(rate, kMaxRate);
}

// There is no upper limit: 2.0 passes through, and Render clamps the final sum. NaN and infinity
// become 0.
float ClampVolume(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

// Catmull-Rom cubic through four neighbouring samples, t in [0, 1) between x0 and x1.
inline float Cubic(float xm1, float x0, float x1, float x2, float t) {
    // The curve passes through the samples themselves: t = 0 gives exactly x0, and t near 1
    // approaches x1.
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace

// There are twice as many slots as voices allowed to play, so replaced voices can fade out while
// new ones start. At 48000 Hz the fades last 96 and 240 frames.
Mixer::Mixer(int outputRate, int maxVoices)
    : _outputRate(outputRate > 0 ? outputRate : 48000),
      _maxVoices(std::max(1, maxVoices)),
      _fadeIn(std::max(1, _outputRate / 500)),    // 2 ms
      _fadeOut(std::max(1, _outputRate / 200)),   // 5 ms
      _voices(static_cast<std::size_t>(_maxVoices) * 2) {}

Mixer::~Mixer() = default;

Mixer::Voice* Mixer::FindLocked(VoiceId id) {
    if (id == 0) return nullptr;
    for (auto& v : _voices)
        if (v.state != Voice::State::Free && v.id == id) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::FindLocked(VoiceId id) const {
    return const_cast<Mixer*>(this)->FindLocked(id);
}

Mixer::VoiceId Mixer::Play(ClipPtr clip, float volume, float rate, bool loop) {
    if (!clip || clip->channels <= 0 || clip->sampleRate <= 0) return 0;
    const long frames = static_cast<long>(clip->samples.size()) / clip->channels;
    if (frames <= 0) return 0;

    std::lock_guard lock(_mutex);
    int playing = 0;
    Voice* oldest = nullptr;
    Voice* free = nullptr;
    Voice* quietest = nullptr;  // a fading voice, stolen outright only when every slot is taken
    for (auto& v : _voices) {
        switch (v.state) {
            case Voice::State::Free:
                v.clip.reset();  // finished on the audio thread; let go of the data here
                if (!free) free = &v;
                break;
            case Voice::State::Playing:
                ++playing;
                if (!oldest || v.order < oldest->order) oldest = &v;
                break;
            case Voice::State::Stopping:
                if (!quietest || v.stopGain < quietest->stopGain) quietest = &v;
                break;
        }
    }
    // At the limit the oldest voice fades instead of being cut: with a limit of 4, a fifth Play
    // starts in another of the 8 slots while the first dies away.
    if (playing >= _maxVoices && oldest) {
        oldest->state = Voice::State::Stopping;
        oldest->stopGain = 1;
    }
    Voice* slot = free ? free : quietest;
    if (!slot) slot = oldest;  // cannot happen with twice the slots, but never index nothing
    if (!slot) return 0;

    Voice& v = *slot;
    v.clip = std::move(clip);
    v.data = v.clip->samples.data();
    v.frames = frames;
    v.channels = v.clip->channels;
    v.pos = 0;
    // A 44100 Hz clip on a 48000 Hz output advances 0.91875 clip frames per output frame.
    v.baseStep = double(v.clip->sampleRate) / double(_outputRate);
    v.rate = ClampRate(rate);
    v.volume = ClampVolume(volume);
    // Starting at the target avoids a glide from the gain the slot's previous voice had.
    v.gainNow = v.volume;
    v.loop = loop;
    v.age = 0;
    v.stopGain = 1;
    v.order = ++_startCounter;
    v.id = _nextId++;
    // Skips 0 on wrap-around, because 0 means no voice.
    if (_nextId == 0) _nextId = 1;
    v.state = Voice::State::Playing;
    return v.id;
}

void Mixer::Stop(VoiceId id) {
    std::lock_guard lock(_mutex);
    // A voice already fading is left alone; setting stopGain back to 1 would make it jump up in
    // level.
    if (auto* v = FindLocked(id); v && v->state == Voice::State::Playing) {
        v->state = Voice::State::Stopping;
        v->stopGain = 1;
    }
}

void Mixer::StopAll() {
    std::lock_guard lock(_mutex);
    for (auto& v : _voices) {
        if (v.state == Voice::State::Playing) {
            v.state = Voice::State::Stopping;
            v.stopGain = 1;
        }
    }
}

bool Mixer::IsPlaying(VoiceId id) const {
    std::lock_guard lock(_mutex);
    auto* v = FindLocked(id);
    // A fading voice no longer counts as playing here, though ActiveVoices still counts it.
    return v && v->state == Voice::State::Playing;
}

void Mixer::SetVolume(VoiceId id, float volume) {
    std::lock_guard lock(_mutex);
    if (auto* v = FindLocked(id)) v->volume = ClampVolume(volume);
}

void Mixer::SetRate(VoiceId id, float rate) {
    std::lock_guard lock(_mutex);
    if (auto* v = FindLocked(id)) v->rate = ClampRate(rate);
}

void Mixer::SetMasterVolume(float volume) {
    std::lock_guard lock(_mutex);
    _master = ClampVolume(volume);
}

int Mixer::ActiveVoices() const {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (auto& v : _voices) n += v.state != Voice::State::Free;
    return n;
}

void Mixer::MixVoice(Voice& v, float* out, int frames) {
    const float* d = v.data;
    const long n = v.frames;
    const int ch = v.channels;
    const double step = v.baseStep * v.rate;
    // One-pole smoothing of volume changes over about 5 ms, so SetVolume never clicks.
    const float smooth = 1.0f - std::exp(-1.0f / (0.005f * float(_outputRate)));
    const float fadeInStep = 1.0f / float(_fadeIn);
    const float fadeOutStep = 1.0f / float(_fadeOut);
    // Scaled by step so the fade lasts the same output time at any rate: with _fadeIn 96 and step
    // 2, it covers the last 192 clip frames.
    const double endFade = double(_fadeIn) * step;  // clip frames before the end where a one-shot fades

    auto at = [&](long i, int c) -> float {
        if (i < 0 || i >= n) {
            if (!v.loop) return 0.0f;
            i %= n;
            // The remainder of a negative number is negative, so the frame before the start, -1,
            // becomes n - 1, the loop's last frame.
            if (i < 0) i += n;
        }
        return d[i * ch + c];
    };

    for (int f = 0; f < frames; ++f) {
        if (!v.loop && v.pos >= double(n)) {
            v.state = Voice::State::Free;
            return;
        }
        const long i = static_cast<long>(v.pos);
        const float t = float(v.pos - double(i));
        float l, r;
        // All four neighbours lie inside the clip, so they can be read directly; near the ends,
        // at() supplies silence or wraps round.
        if (i >= 1 && i + 2 < n) {
            const float* p = d + (i - 1) * ch;
            l = Cubic(p[0], p[ch], p[2 * ch], p[3 * ch], t);
            r = ch >= 2 ? Cubic(p[1], p[ch + 1], p[2 * ch + 1], p[3 * ch + 1], t) : l;
        } else {
            l = Cubic(at(i - 1, 0), at(i, 0), at(i + 1, 0), at(i + 2, 0), t);
            r = ch >= 2 ? Cubic(at(i - 1, 1), at(i, 1), at(i + 1, 1), at(i + 2, 1), t) : l;
        }

        v.gainNow += (v.volume - v.gainNow) * smooth;
        // The age + 1 makes the first frame slightly audible and reaches full level at the last
        // fade frame: with 96 frames, 1/96 up to 96/96.
        float env = v.age < _fadeIn ? float(v.age + 1) * fadeInStep : 1.0f;
        if (!v.loop) {
            const double left = double(n) - v.pos;
            if (left < endFade) env *= float(left / endFade);
        }
        if (v.state == Voice::State::Stopping) {
            // Lowered before the test, so the voice is freed without adding a frame of zero or
            // negative gain.
            v.stopGain -= fadeOutStep;
            if (v.stopGain <= 0.0f) {
                v.state = Voice::State::Free;
                return;
            }
            env *= v.stopGain;
        }
        const float g = v.gainNow * env;
        out[2 * f] += l * g;
        out[2 * f + 1] += r * g;

        ++v.age;
        v.pos += step;
        // Keeps the overshoot so the loop stays in time: in a 100-frame clip, 100.4 becomes 0.4.
        // It also copes with a step longer than the clip.
        if (v.loop && v.pos >= double(n)) v.pos = std::fmod(v.pos, double(n));
    }
}

void Mixer::Render(float* out, int frames) {
    if (!out || frames <= 0) return;
    // Voices add to the buffer, so it must start at zero; with no voice active the result is
    // silence.
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    std::lock_guard lock(_mutex);
    for (auto& v : _voices)
        if (v.state != Voice::State::Free) MixVoice(v, out, frames);

    const float smooth = 1.0f - std::exp(-1.0f / (0.005f * float(_outputRate)));
    for (int f = 0; f < frames; ++f) {
        // Moves a little each frame, so a master volume change glides like a voice's own.
        _masterNow += (_master - _masterNow) * smooth;
        out[2 * f] = std::clamp(out[2 * f] * _masterNow, -1.0f, 1.0f);
        out[2 * f + 1] = std::clamp(out[2 * f + 1] * _masterNow, -1.0f, 1.0f);
    }
}

}  // namespace puffkin
