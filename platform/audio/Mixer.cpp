#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace puffkin {

namespace {
enum class VoiceState : std::uint8_t { Free, Playing, Stopping };
}  // namespace

// Audio side: what Render needs to mix one voice.
struct Mixer::Voice {
    VoiceState state = VoiceState::Free;
    std::uint8_t front = 2;  // the mailbox buffer this side holds
    VoiceId id = 0;
    const float* data = nullptr;  // the game side's slot (or its retired list) keeps the clip alive
    long frames = 0;
    int channels = 1;
    double pos = 0;       // read position in clip frames
    double baseStep = 1;  // clip frames per output frame at rate 1
    float rate = 1;
    float volume = 1;
    float gainNow = 1;  // smoothed towards volume
    bool loop = false;
    int age = 0;         // output frames rendered, for the fade-in
    float stopGain = 1;  // falls to 0 while stopping
};

// Game side: what the game thread knows of a slot. It learns that a voice fell silent from the
// slot's `ended` word, so its state can be a step behind the audio side's, never ahead.
struct Mixer::Slot {
    VoiceState state = VoiceState::Free;
    VoiceId id = 0;
    ClipPtr clip;
    std::uint64_t serial = 0;     // of its start, in start order: the oldest sounding is stolen first
    std::uint64_t stoppedAt = 0;  // frames rendered when its fade began: the earliest is the quietest
    std::uint8_t back = 0;        // the mailbox buffer this side fills
};

struct Mixer::Start {
    std::uint64_t serial = 0;
    VoiceId id = 0;
    const float* data = nullptr;
    long frames = 0;
    int channels = 1;
    double baseStep = 1;
    float rate = 1;
    float volume = 1;
    bool loop = false;
};

// One writer per word. A volume or rate word carries the voice id in its high half, so a change
// meant for a voice that has since been replaced in the slot is ignored.
struct Mixer::Shared {
    // A triple buffer: the game fills its back buffer and swaps it into the middle, marked fresh;
    // the audio side swaps a fresh middle for its front buffer. Neither touches the other's buffer.
    static constexpr std::uint8_t kFresh = 4;
    Start mailbox[3];
    std::atomic<std::uint8_t> middle{1};
    std::atomic<std::uint64_t> taken{0};   // audio: serial of the last start taken here
    std::atomic<VoiceId> stopUpTo{0};      // game: voices here up to this id fade out
    std::atomic<std::uint64_t> volume{0};  // game: id << 32 | bits of the float
    std::atomic<std::uint64_t> rate{0};
    std::atomic<VoiceId> ended{0};  // audio: the last voice here that fell silent
};

struct Mixer::Retired {
    std::size_t slot;
    std::uint64_t serial;  // of the replaced voice's start: a later one taken there ends all reads
    ClipPtr clip;
};

namespace {

constexpr std::size_t kNone = std::size_t(-1);

// memcpy rather than std::bit_cast, which the browser build's library lacks.
std::uint64_t Pack(Mixer::VoiceId id, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return std::uint64_t(id) << 32 | bits;
}
Mixer::VoiceId PackedId(std::uint64_t word) { return Mixer::VoiceId(word >> 32); }
float PackedValue(std::uint64_t word) {
    const auto bits = std::uint32_t(word);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Ids wrap after 2^32 starts; a slot's stop word is renewed at every start there, so the ids it is
// compared with are never far apart.
bool AtOrBefore(Mixer::VoiceId id, Mixer::VoiceId bound) { return Mixer::VoiceId(bound - id) < 0x80000000u; }

constexpr float kMinRate = 1.0f / 64.0f;
constexpr float kMaxRate = 64.0f;

float ClampRate(float rate) {
    if (!(rate > kMinRate)) return kMinRate;  // also catches NaN
    return std::min(rate, kMaxRate);
}

float ClampVolume(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

// Catmull-Rom cubic through four neighbouring samples, t in [0, 1) between x0 and x1.
inline float Cubic(float xm1, float x0, float x1, float x2, float t) {
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace

Mixer::Mixer(int outputRate, int maxVoices)
    : _outputRate(outputRate > 0 ? outputRate : 48000), _maxVoices(std::max(1, maxVoices)),
      _fadeIn(std::max(1, _outputRate / 500)),   // 2 ms
      _fadeOut(std::max(1, _outputRate / 200)),  // 5 ms
      _slots(std::size_t(_maxVoices) * 2), _voices(_slots.size()), _shared(std::make_unique<Shared[]>(_slots.size())) {
    _retired.reserve(_slots.size());
}

Mixer::~Mixer() = default;

bool Mixer::Ended(std::size_t i) const { return _shared[i].ended.load(std::memory_order_acquire) == _slots[i].id; }

void Mixer::Stopping(std::size_t i) {
    Slot& s = _slots[i];
    s.state = VoiceState::Stopping;
    s.stoppedAt = _renderedFrames.load(std::memory_order_relaxed);
    _shared[i].stopUpTo.store(s.id, std::memory_order_relaxed);
}

void Mixer::Post(std::size_t i, const Start& start) {
    Shared& sh = _shared[i];
    Slot& s = _slots[i];
    sh.mailbox[s.back] = start;
    // Release: the buffer's contents go with it. Acquire: the buffer coming back is no longer read.
    s.back = sh.middle.exchange(std::uint8_t(s.back | Shared::kFresh), std::memory_order_acq_rel) & 3;
}

void Mixer::DropTakenClips() {
    std::erase_if(_retired, [this](const Retired& r) {
        return _shared[r.slot].taken.load(std::memory_order_acquire) > r.serial;
    });
}

Mixer::VoiceId Mixer::Play(ClipPtr clip, float volume, float rate, bool loop) {
    if (!clip || clip->channels <= 0 || clip->sampleRate <= 0) return 0;
    const long frames = static_cast<long>(clip->samples.size()) / clip->channels;
    if (frames <= 0) return 0;

    DropTakenClips();

    int playing = 0;
    std::size_t oldest = kNone, free = kNone;
    std::size_t quietest = kNone;  // a fading voice, stolen outright only when every slot is taken
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Slot& s = _slots[i];
        if (s.state != VoiceState::Free && Ended(i)) {
            s.state = VoiceState::Free;
            s.clip.reset();  // the audio side is done with it; let go of the data here
        }
        switch (s.state) {
        case VoiceState::Free:
            if (free == kNone) free = i;
            break;
        case VoiceState::Playing:
            ++playing;
            if (oldest == kNone || s.serial < _slots[oldest].serial) oldest = i;
            break;
        case VoiceState::Stopping:
            if (quietest == kNone || s.stoppedAt < _slots[quietest].stoppedAt) quietest = i;
            break;
        }
    }
    if (playing >= _maxVoices && oldest != kNone) Stopping(oldest);
    std::size_t i = free != kNone ? free : quietest;
    if (i == kNone) i = oldest;  // cannot happen with twice the slots, but never index nothing
    if (i == kNone) return 0;

    Slot& s = _slots[i];
    // A voice still fading here is cut when the audio side takes this start; until then it may
    // read its clip.
    if (s.state != VoiceState::Free) _retired.push_back({i, s.serial, std::move(s.clip)});
    s.clip = std::move(clip);
    s.serial = ++_startSerial;
    s.state = VoiceState::Playing;
    s.id = _nextId++;
    if (_nextId == 0) _nextId = 1;
    // Every earlier voice in this slot is stopped or gone; the new one is not.
    _shared[i].stopUpTo.store(s.id - 1, std::memory_order_relaxed);

    Start start;
    start.serial = s.serial;
    start.id = s.id;
    start.data = s.clip->samples.data();
    start.frames = frames;
    start.channels = s.clip->channels;
    start.baseStep = double(s.clip->sampleRate) / double(_outputRate);
    start.rate = ClampRate(rate);
    start.volume = ClampVolume(volume);
    start.loop = loop;
    Post(i, start);
    return s.id;
}

std::size_t Mixer::Find(VoiceId id) const {
    if (id == 0) return kNone;
    for (std::size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].id == id) return _slots[i].state != VoiceState::Free && !Ended(i) ? i : kNone;
    return kNone;
}

void Mixer::Stop(VoiceId id) {
    if (const auto i = Find(id); i != kNone && _slots[i].state == VoiceState::Playing) Stopping(i);
}

void Mixer::StopAll() {
    for (std::size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].state == VoiceState::Playing && !Ended(i)) Stopping(i);
}

bool Mixer::IsPlaying(VoiceId id) const {
    const auto i = Find(id);
    return i != kNone && _slots[i].state == VoiceState::Playing;
}

void Mixer::SetVolume(VoiceId id, float volume) {
    if (const auto i = Find(id); i != kNone)
        _shared[i].volume.store(Pack(id, ClampVolume(volume)), std::memory_order_relaxed);
}

void Mixer::SetRate(VoiceId id, float rate) {
    if (const auto i = Find(id); i != kNone)
        _shared[i].rate.store(Pack(id, ClampRate(rate)), std::memory_order_relaxed);
}

void Mixer::SetMasterVolume(float volume) { _master.store(ClampVolume(volume), std::memory_order_relaxed); }

int Mixer::ActiveVoices() const {
    int n = 0;
    for (std::size_t i = 0; i < _slots.size(); ++i) n += _slots[i].state != VoiceState::Free && !Ended(i);
    return n;
}

void Mixer::Take(std::size_t i) {
    Shared& sh = _shared[i];
    if (!(sh.middle.load(std::memory_order_relaxed) & Shared::kFresh)) return;
    Voice& v = _voices[i];
    v.front = sh.middle.exchange(v.front, std::memory_order_acq_rel) & 3;
    const Start& st = sh.mailbox[v.front];
    v.state = VoiceState::Playing;
    v.id = st.id;
    v.data = st.data;
    v.frames = st.frames;
    v.channels = st.channels;
    v.pos = 0;
    v.baseStep = st.baseStep;
    v.rate = st.rate;
    v.volume = st.volume;
    v.gainNow = st.volume;
    v.loop = st.loop;
    v.age = 0;
    v.stopGain = 1;
    // Whatever voice this one replaced has been read for the last time.
    sh.taken.store(st.serial, std::memory_order_release);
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
    const double endFade = double(_fadeIn) * step;  // clip frames before the end where a one-shot fades

    auto at = [&](long i, int c) -> float {
        if (i < 0 || i >= n) {
            if (!v.loop) return 0.0f;
            i %= n;
            if (i < 0) i += n;
        }
        return d[i * ch + c];
    };

    for (int f = 0; f < frames; ++f) {
        if (!v.loop && v.pos >= double(n)) {
            v.state = VoiceState::Free;
            return;
        }
        const long i = static_cast<long>(v.pos);
        const float t = float(v.pos - double(i));
        float l, r;
        if (i >= 1 && i + 2 < n) {
            const float* p = d + (i - 1) * ch;
            l = Cubic(p[0], p[ch], p[2 * ch], p[3 * ch], t);
            r = ch >= 2 ? Cubic(p[1], p[ch + 1], p[2 * ch + 1], p[3 * ch + 1], t) : l;
        } else {
            l = Cubic(at(i - 1, 0), at(i, 0), at(i + 1, 0), at(i + 2, 0), t);
            r = ch >= 2 ? Cubic(at(i - 1, 1), at(i, 1), at(i + 1, 1), at(i + 2, 1), t) : l;
        }

        v.gainNow += (v.volume - v.gainNow) * smooth;
        float env = v.age < _fadeIn ? float(v.age + 1) * fadeInStep : 1.0f;
        if (!v.loop) {
            const double left = double(n) - v.pos;
            if (left < endFade) env *= float(left / endFade);
        }
        if (v.state == VoiceState::Stopping) {
            v.stopGain -= fadeOutStep;
            if (v.stopGain <= 0.0f) {
                v.state = VoiceState::Free;
                return;
            }
            env *= v.stopGain;
        }
        const float g = v.gainNow * env;
        out[2 * f] += l * g;
        out[2 * f + 1] += r * g;

        ++v.age;
        v.pos += step;
        if (v.loop && v.pos >= double(n)) v.pos = std::fmod(v.pos, double(n));
    }
}

void Mixer::Render(float* out, int frames) {
    if (!out || frames <= 0) return;
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t i = 0; i < _voices.size(); ++i) {
        Take(i);
        Voice& v = _voices[i];
        if (v.state == VoiceState::Free) continue;
        Shared& sh = _shared[i];
        if (v.state == VoiceState::Playing && AtOrBefore(v.id, sh.stopUpTo.load(std::memory_order_relaxed))) {
            v.state = VoiceState::Stopping;
            v.stopGain = 1;
        }
        if (const auto w = sh.volume.load(std::memory_order_relaxed); PackedId(w) == v.id) v.volume = PackedValue(w);
        if (const auto w = sh.rate.load(std::memory_order_relaxed); PackedId(w) == v.id) v.rate = PackedValue(w);
        MixVoice(v, out, frames);
        // Released after the last read of the clip, so the game may drop it once it sees this.
        if (v.state == VoiceState::Free) sh.ended.store(v.id, std::memory_order_release);
    }

    const float master = _master.load(std::memory_order_relaxed);
    const float smooth = 1.0f - std::exp(-1.0f / (0.005f * float(_outputRate)));
    for (int f = 0; f < frames; ++f) {
        _masterNow += (master - _masterNow) * smooth;
        out[2 * f] = std::clamp(out[2 * f] * _masterNow, -1.0f, 1.0f);
        out[2 * f + 1] = std::clamp(out[2 * f + 1] * _masterNow, -1.0f, 1.0f);
    }
    _renderedFrames.store(_renderedFrames.load(std::memory_order_relaxed) + std::uint64_t(frames),
                          std::memory_order_relaxed);
}

}  // namespace puffkin
