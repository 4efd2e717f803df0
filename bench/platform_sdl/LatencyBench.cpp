// How long a sung note change takes to reach the game: the first confident fast reading naming the
// new note, the first pitch event that carries it, the note panel showing it, the fish setting off
// towards the new lane (its target is there) and the fish in the new lane; with steady and with
// quick steering. Measured twice over the same stepping voice:
//   headless  the game's capture loop on the headless microphone, on the audio clock: the tracker's
//             own figure (its 2880-sample step and its traceback) with the loop's frame rhythm;
//   capture   the real capture path: the voice is played into the default sound output, the game
//             captures the default input through SDL, on the wall clock. Run it under a virtual
//             microphone (scripts/virtual-mic) whose sink is the output and whose monitor the input.
// What the platform adds is the difference of the two.
//
// usage: puffkin_latency_bench [--steps N] [--clicks N] [--output-samples N] [--headless] [--json]
//                              [--steering quick|steady|both]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "headless/HumanSinger.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/SaveGame.h"
#include "pitch/FastPitch.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Transform.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Json.h"
#include "platform/system/Log.h"
#include "screens/UIPitchIndicator.h"

using namespace puffkin;

namespace {

constexpr int kRate = 16000;
constexpr double kFirstChange = 2.0;
constexpr double kClickEvery = 0.25;  // seconds between two clicks of the sound path's test
constexpr int kClickSamples =
    80;  // 5 ms of a 1 kHz square wave  // seconds of the first note: the fish deflates and settles
const int kLaneNotes[] = {60, 64, 67, 72};

// A level that is one long rest (nothing reaches the fish for two minutes) over four lanes a
// major third or fourth apart, so every step is a clean move between lanes.
LoadedContent RestLevelContent(const LoadedContent& content, int steps) {
    LoadedContent c = content;
    auto level = std::make_shared<LevelSO>(*content.tutorial);
    level->_slots.clear();
    // Rests of pauseLength each, longer than the steps take.
    const int rests = int((kFirstChange + 1.5 * steps + 5.0) / std::max(0.1f, level->_pauseLength)) + 1;
    level->_notation = std::string(std::size_t(rests), '-') + "\nC4\nE4\nG4\nC5\n";
    c.tutorial = level;
    return c;
}

// The stepping voice: from lane to lane, each note held 0.9-1.4 s so that the changes fall at every
// phase of the tracker's step.
std::vector<sim::SungNote> Steps(int count, int transposition) {
    std::vector<sim::SungNote> notes;
    std::uint32_t state = 12345;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    int lane = 0;
    double t = 0.3;
    for (int k = 0; k <= count; ++k) {
        const double hold = k == 0 ? kFirstChange - t : 0.9 + 0.5 * double(next() % 1000) / 1000.0;
        notes.push_back({t, t + hold, kLaneNotes[lane] + transposition});
        t += hold;
        lane = (lane + 1 + int(next() % 3)) % 4;
    }
    const int last = notes.back().midi;
    notes.push_back({t, t + 1.0, last});  // the last change is held
    return notes;
}

// A person's voice on those notes, in tune: the scoop into each note, vibrato and breath, but no
// detune and no lateness, so the figures are the game's alone.
sim::HumanStyle VoiceStyle() {
    sim::HumanStyle style = sim::HumanStyle::Careful();
    style.loudnessDb = 0;
    return style;
}
double ScoopCents() {
    const sim::HumanStyle style = VoiceStyle();
    return 0.5 * (style.scoopMinCents + style.scoopMaxCents);
}

std::shared_ptr<sim::HumanVoice> Voice(const std::vector<sim::SungNote>& notes, int rate) {
    sim::HumanStyle style = VoiceStyle();
    style.loudnessDb = 0;
    std::vector<sim::HumanNote> plan;
    for (const auto& n : notes) {
        sim::HumanNote h;
        h.note = n;
        h.scoopCents = ScoopCents();
        h.attack = 0.5 * (style.attackMin + style.attackMax);
        h.vibratoHz = style.vibratoHz;
        plan.push_back(h);
    }
    return std::make_shared<sim::HumanVoice>(plan, style, rate, 1);
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const std::size_t i = std::size_t(pos);
    const double f = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// Seconds from each change of note (the voice starting to leave the old note) and from the voice
// arriving on the new one (within 50 cents: a legato glide of a few semitones takes 0.1 s).
struct Series {
    std::vector<double> change, arrived;
};
struct Figures {
    Series fast, event, panel, move, lane;
    int changes = 0;
};

// How long the voice's glide from note a into note b takes to come within 50 cents of b
// (HumanVoice: an exponential settle with the style's time constant, from a's pitch less the scoop).
double GlideSeconds(const sim::SungNote& a, const sim::SungNote& b, double scoopCents, double tau) {
    const double off = std::abs(a.pitch() - b.pitch() - scoopCents / 100.0);
    return off > 0.5 ? tau * std::log(off / 0.5) : 0.0;
}

// Follows the changes: which one is pending, when an event first carries its note, when the fish
// gets to its lane. Times are in one clock, whichever the caller uses.
struct Tracker {
    std::vector<sim::SungNote> notes;
    std::vector<double> changeAt;  // clock time of each change (index k: notes[k] starts), NAN until known
    std::size_t current = 1;       // the change being followed
    bool fastSeen = false, eventSeen = false, panelSeen = false, moveSeen = false, laneSeen = false;
    UIPitchIndicator* panel = nullptr;
    Figures figures;

    void Add(Series& series, double now) {
        const double dt = now - changeAt[current];
        series.change.push_back(dt);
        series.arrived.push_back(
            dt - GlideSeconds(notes[current - 1], notes[current], ScoopCents(), VoiceStyle().scoopSeconds));
    }
    bool Following(double now) const {
        return current < notes.size() - 1 && !std::isnan(changeAt[current]) && now >= changeAt[current];
    }
    void Fast(const FastReading& r, double now) {
        if (!Following(now) || fastSeen) return;
        if (r.confidence >= FastPitch::kConfident &&
            RAPTPitchDetectorExtensions::HerzToMidi(r.hz) == notes[current].midi) {
            Add(figures.fast, now);
            fastSeen = true;
        }
    }
    void Event(const std::vector<float>& hz, double now) {
        if (!Following(now) || eventSeen) return;
        const std::vector<int> m = RAPTPitchDetectorExtensions::HerzToMidi(hz);
        const int want = notes[current].midi;
        if (std::find(m.begin(), m.end(), want) != m.end()) {
            Add(figures.event, now);
            eventSeen = true;
        }
    }
    void Frame(GameplayScene& scene, double now) {
        if (!Following(now)) return;
        GameController& gc = *scene.controller;
        const int lane = gc.MidiToSlot(notes[current].midi - gc.transposition());
        const Vec2 bounds = gc.verticalPlayBounds();
        const double laneHeight = double(bounds.x - bounds.y) / 4.0;
        const double centre = double(bounds.y) + laneHeight * (lane + 0.5);
        const double y = scene.puffkin->transform().position().y;
        if (!moveSeen && std::abs(double(scene.puffkin->desiredPosition()) - centre) < 0.1 * laneHeight) {
            Add(figures.move, now);
            moveSeen = true;
        }
        if (!laneSeen && std::abs(y - centre) < 0.1 * laneHeight) {
            Add(figures.lane, now);
            laneSeen = true;
        }
        if (panel && !panelSeen && panel->opacity() > 0 &&
            panel->noteText() == RAPTPitchDetectorExtensions::MidiToNote(notes[current].midi)) {
            Add(figures.panel, now);
            panelSeen = true;
        }
        // Move on once all are seen, or when the next change comes first (counted as missed).
        const bool nextDue =
            current + 1 < changeAt.size() && !std::isnan(changeAt[current + 1]) && now >= changeAt[current + 1];
        if ((fastSeen && eventSeen && laneSeen && moveSeen && (panelSeen || !panel)) || nextDue) {
            ++figures.changes;
            ++current;
            fastSeen = eventSeen = panelSeen = moveSeen = laneSeen = false;
        }
    }
};

// The note panel over the gameplay scene, as the game screens add it.
UIPitchIndicator& AddPanel(Engine& engine) {
    UIPitchIndicator& panel = engine.CreateObject("PitchIndicator").AddComponent<UIPitchIndicator>();
    panel.SetSortingOrder(19);
    return panel;
}

Figures Headless(const LoadedContent& content, int steps, bool quick) {
    sim::RunOptions o;
    o.tutorial = true;
    o.silent = true;
    o.quickSteering = quick;
    Tracker tr;
    std::shared_ptr<sim::HumanVoice> voice;
    bool hooked = false;
    std::vector<std::vector<float>> pending;
    std::vector<FastReading> pendingFast;
    o.onFrame = [&](Engine& engine, GameplayScene& scene, double now) {
        GameController& gc = *scene.controller;
        if (!hooked) {
            hooked = true;
            tr.notes = Steps(steps, gc.transposition());
            for (auto& n : tr.notes) n.start += now, n.end += now;
            tr.changeAt.clear();
            for (auto& n : tr.notes) tr.changeAt.push_back(n.start);
            auto& mic = static_cast<HeadlessBackend&>(engine.backend()).microphone();
            const double micOffset = double(mic.totalSamplesRecorded()) / mic.sampleRate() - now;
            voice = Voice(tr.notes, mic.sampleRate());
            mic.SetGenerator([v = voice, micOffset](double t) { return v->Sample(t - micOffset); });
            scene.pitchDetector->onPitchDetected +=
                [&](const std::vector<float>& hz, int, float) { pending.push_back(hz); };
            scene.pitchDetector->onFastPitch += [&](const FastReading& r) { pendingFast.push_back(r); };
            tr.panel = &AddPanel(engine);
        }
        // Events are raised inside the frame step: they happened at this frame's time.
        for (auto& hz : pending) tr.Event(hz, now);
        pending.clear();
        for (auto& r : pendingFast) tr.Fast(r, now);
        pendingFast.clear();
        tr.Frame(scene, now);
    };
    sim::RunLevel(RestLevelContent(content, steps), o);
    return tr.figures;
}

// ---- Through the capture device ----

struct Player {
    std::vector<sim::SungNote> notes;
    std::shared_ptr<sim::HumanVoice> voice;
    std::int64_t written = 0;
    std::mutex lock;
    std::vector<double> changeWall;  // steady-clock seconds at which each change's first sample was handed over
    // Clicks instead of the voice: a short burst every kClickEvery seconds, exact silence between.
    bool clicks = false;
    std::vector<double> clickWall;  // when each click's first sample was handed over
    std::atomic<bool> started{false};
    double t0 = 0;

    static double Now() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    static void Callback(void* self, Uint8* stream, int bytes) { static_cast<Player*>(self)->Fill(stream, bytes); }
    void Fill(Uint8* stream, int bytes) {
        float* out = reinterpret_cast<float*>(stream);
        const int n = bytes / int(sizeof(float));
        const double wall = Now();
        std::lock_guard<std::mutex> g(lock);
        for (int i = 0; i < n; ++i) {
            const double t = double(written + i) / kRate;
            if (clicks) {
                const std::int64_t k = written + i, every = std::int64_t(kClickEvery * kRate);
                const std::int64_t in = k % every;
                const bool on = k >= every && in < kClickSamples;  // the first period stays silent
                if (on && in == 0) clickWall.push_back(wall + double(i) / kRate);
                out[i] = on ? (in % 16 < 8 ? 0.5f : -0.5f) : 0.0f;
                continue;
            }
            out[i] = voice->Sample(t);
            for (std::size_t k = 1; k < notes.size(); ++k)
                if (std::isnan(changeWall[k]) && t >= notes[k].start) changeWall[k] = wall + double(i) / kRate;
        }
        written += n;
    }
};

int gOutputSamples = 128;  // the test rig's own share of the path: 8 ms at 16 kHz

SDL_AudioDeviceID OpenOutput(Player& player, std::string& error) {
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = Uint16(gOutputSamples);
    want.callback = &Player::Callback;
    want.userdata = &player;
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) error = std::string("no sound output to play into: ") + SDL_GetError();
    return dev;
}

// The voice through the capture device, and before it the sound path alone: clicks played into
// the output, each timed from being handed over to arriving in the microphone's buffer.
int Capture(const LoadedContent& content, int steps, int clicks, bool quick, Figures& out,
            std::vector<double>& soundPath, std::string& error) {
    // No sound output: the game's own sound must not reach the microphone.
    SdlBackendOptions so = SdlBackendOptions::Offscreen(640, 360, ContentLoader::DefaultContentDir().string());
    so.backgroundRasters = true;
    SdlBackend backend(so);
    if (!backend.Ok()) {
        error = backend.Error();
        return 1;
    }
    Engine engine(backend);
    engine.SetTargetFrameRate(sim::kFrameRate);
    MemoryPreferenceStore store;
    store.SetInt(SaveGame::kQuickSteering, quick ? 1 : 0);
    const LoadedContent rest = RestLevelContent(content, steps);
    GameplayScene scene = BuildGameplayScene(engine, GameplayContent::Fresh(rest), store);
    UIPitchIndicator& panel = AddPanel(engine);
    GameController& gc = *scene.controller;
    IMicrophone& mic = backend.GetMicrophone();

    // Samples captured so far, read off the looping buffer; `onFresh` sees each new stretch.
    std::int64_t captured = 0;
    int lastPos = 0;
    std::vector<float> buffer;
    auto poll = [&](const std::function<void(const std::vector<float>&, int from, int count)>& onFresh) {
        if (!mic.IsRecording()) return;
        const int L = mic.SampleCount(), pos = mic.GetPosition();
        const int fresh = L > 0 ? ((pos - lastPos) % L + L) % L : 0;
        if (fresh > 0 && onFresh) {
            mic.GetData(buffer);
            onFresh(buffer, lastPos, fresh);
        }
        captured += fresh;
        lastPos = pos;
    };

    using clock = std::chrono::steady_clock;
    double last = backend.NowSeconds();
    auto next = clock::now();
    auto frame = [&] {
        const double now = backend.NowSeconds();
        const double dt = std::clamp(now - last, 0.0, 0.5);
        last = now;
        engine.RunFrame(dt);
        poll(nullptr);
        next += std::chrono::nanoseconds(1000000000LL / sim::kFrameRate);
        const auto t = clock::now();
        if (next > t) std::this_thread::sleep_until(next);
        else next = t;
    };
    for (int i = 0; i < 30 && !mic.IsRecording(); ++i) frame();
    if (!mic.IsRecording()) {
        error = "the capture device " + mic.DeviceName() + " could not be opened";
        return 1;
    }
    // A second of sound captured before anything is played, as in the game.
    const double opened = Player::Now();
    while (captured < kRate) {
        frame();
        if (Player::Now() - opened > 10) {
            error = "the capture device " + mic.DeviceName() +
                    " delivered nothing in 10 s; run under a virtual microphone (scripts/virtual-mic)";
            return 1;
        }
    }

    {
        Player clicker;
        clicker.clicks = true;
        const SDL_AudioDeviceID dev = OpenOutput(clicker, error);
        if (!dev) return 1;
        std::vector<double> arrivals;
        int quiet = 0;
        SDL_PauseAudioDevice(dev, 0);
        const double until = Player::Now() + (clicks + 2) * kClickEvery + 2.0;
        while (int(arrivals.size()) < clicks && Player::Now() < until) {
            poll([&](const std::vector<float>& b, int from, int count) {
                const double now = Player::Now();
                for (int k = 0; k < count; ++k) {
                    const bool loud = std::abs(b[std::size_t((from + k) % int(b.size()))]) > 0.1f;
                    if (loud && quiet > kRate / 10) arrivals.push_back(now);
                    quiet = loud ? 0 : quiet + 1;
                }
            });
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        SDL_CloseAudioDevice(dev);
        std::lock_guard<std::mutex> g(clicker.lock);
        if (arrivals.size() > clicker.clickWall.size() || arrivals.size() < std::size_t(clicks)) {
            error = "of " + std::to_string(clicker.clickWall.size()) + " clicks played, " +
                    std::to_string(arrivals.size()) + " were captured";
            return 1;
        }
        for (std::size_t k = 0; k < arrivals.size(); ++k) soundPath.push_back(arrivals[k] - clicker.clickWall[k]);
        last = backend.NowSeconds();
        next = clock::now();
    }

    scene.puffkin->HardRestart();
    scene.puffkin->Explode();
    gc.PlayTutorial();

    Player player;
    player.notes = Steps(steps, gc.transposition());
    player.voice = Voice(player.notes, kRate);
    player.changeWall.assign(player.notes.size(), NAN);
    Tracker tr;
    tr.notes = player.notes;
    tr.changeAt.assign(tr.notes.size(), NAN);
    tr.panel = &panel;
    scene.pitchDetector->onPitchDetected += [&](const std::vector<float>& hz, int, float) {
        const double now = Player::Now();
        {
            std::lock_guard<std::mutex> g(player.lock);
            tr.changeAt = player.changeWall;
        }
        tr.Event(hz, now);
    };
    scene.pitchDetector->onFastPitch += [&](const FastReading& r) {
        const double now = Player::Now();
        {
            std::lock_guard<std::mutex> g(player.lock);
            tr.changeAt = player.changeWall;
        }
        tr.Fast(r, now);
    };
    const SDL_AudioDeviceID dev = OpenOutput(player, error);
    if (!dev) return 1;
    SDL_PauseAudioDevice(dev, 0);
    const double end = Player::Now() + player.notes.back().end + 2.0;
    while (tr.current < tr.notes.size() - 1 && Player::Now() < end) {
        frame();
        {
            std::lock_guard<std::mutex> g(player.lock);
            tr.changeAt = player.changeWall;
        }
        tr.Frame(scene, Player::Now());
    }
    SDL_CloseAudioDevice(dev);
    out = tr.figures;
    return 0;
}

void Print(const char* name, bool quick, const Figures& f, bool json) {
    const char* steering = quick ? "quick" : "steady";
    const std::pair<const char*, const Series*> series[] = {
        {"fast", &f.fast}, {"event", &f.event}, {"panel", &f.panel}, {"move", &f.move}, {"lane", &f.lane}};
    if (json) {
        Json line = {{"path", name}, {"steering", steering}, {"changes", f.changes}};
        for (auto [key, v] : series) {
            const std::string k = key;
            line[k + "_count"] = v->change.size();
            line[k + "_p50_ms"] = JsonRounded(1000 * Percentile(v->change, 0.5), 1);
            line[k + "_p95_ms"] = JsonRounded(1000 * Percentile(v->change, 0.95), 1);
            line[k + "_on_note_p50_ms"] = JsonRounded(1000 * Percentile(v->arrived, 0.5), 1);
            line[k + "_on_note_p95_ms"] = JsonRounded(1000 * Percentile(v->arrived, 0.95), 1);
        }
        std::printf("%s\n", JsonText(line).c_str());
        return;
    }
    std::printf(
        "%s, %s steering, %d changes: ms from the change p50 / p95, from the voice on the new note "
        "p50 / p95 (count)\n",
        name, steering, f.changes);
    const char* names[] = {"first fast reading", "first settled event", "note panel", "fish sets off",
                           "fish in the lane"};
    for (std::size_t i = 0; i < 5; ++i) {
        const Series& v = *series[i].second;
        std::printf("  %-20s %4.0f / %4.0f   %4.0f / %4.0f   (%zu)\n", names[i], 1000 * Percentile(v.change, 0.5),
                    1000 * Percentile(v.change, 0.95), 1000 * Percentile(v.arrived, 0.5),
                    1000 * Percentile(v.arrived, 0.95), v.change.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 60, clicks = 80;
    bool headlessOnly = false, json = false;
    std::vector<bool> modes = {false, true};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--steps" && i + 1 < argc) {
            steps = std::atoi(argv[++i]);
            if (steps < 1 || steps > 1000) {
                std::fprintf(stderr, "puffkin_latency_bench: --steps needs a number from 1 to 1000\n");
                return 2;
            }
        } else if (a == "--clicks" && i + 1 < argc) {
            clicks = std::atoi(argv[++i]);
            if (clicks < 1 || clicks > 10000) {
                std::fprintf(stderr, "puffkin_latency_bench: --clicks needs a number from 1 to 10000\n");
                return 2;
            }
        } else if (a == "--output-samples" && i + 1 < argc) {
            gOutputSamples = std::atoi(argv[++i]);
            if (gOutputSamples < 16 || gOutputSamples > 8192) {
                std::fprintf(stderr, "puffkin_latency_bench: --output-samples needs a number from 16 to 8192\n");
                return 2;
            }
        } else if (a == "--headless") {
            headlessOnly = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--steering" && i + 1 < argc) {
            const std::string m = argv[++i];
            if (m == "quick") modes = {true};
            else if (m == "steady") modes = {false};
            else if (m == "both") modes = {false, true};
            else {
                std::fprintf(stderr, "puffkin_latency_bench: --steering needs quick, steady or both\n");
                return 2;
            }
        } else {
            std::fprintf(
                stderr,
                "usage: puffkin_latency_bench [--steps N] [--clicks N] [--output-samples N] [--headless] [--json] "
                "[--steering quick|steady|both]\n");
            return 2;
        }
    }
    Debug::SetSilent(true);
    ContentLoader loader(false);
    const LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    if (!content.ok() || !content.tutorial) {
        std::fprintf(stderr, "puffkin_latency_bench: cannot load the content: %s\n", content.fatalError.c_str());
        return 1;
    }
    for (bool quick : modes) Print("headless", quick, Headless(content, steps, quick), json);
    if (headlessOnly) return 0;
    std::vector<double> soundPath;
    for (std::size_t k = 0; k < modes.size(); ++k) {
        Figures capture;
        std::vector<double> clicksHeard;
        std::string error;
        if (Capture(content, steps, clicks, modes[k], capture, clicksHeard, error) != 0) {
            std::fprintf(stderr, "puffkin_latency_bench: %s\n", error.c_str());
            return 1;
        }
        Print("capture", modes[k], capture, json);
        soundPath.insert(soundPath.end(), clicksHeard.begin(), clicksHeard.end());
    }
    if (json)
        std::printf("%s\n", JsonText({{"path", "sound"},
                                      {"clicks", soundPath.size()},
                                      {"p50_ms", JsonRounded(1000 * Percentile(soundPath, 0.5), 1)},
                                      {"p95_ms", JsonRounded(1000 * Percentile(soundPath, 0.95), 1)},
                                      {"max_ms", JsonRounded(1000 * Percentile(soundPath, 1.0), 1)}})
                                .c_str());
    else
        std::printf(
            "sound path, sample handed to the output until it is in the game's microphone buffer, %zu clicks: "
            "p50 %.1f ms  p95 %.1f ms  max %.1f ms\n",
            soundPath.size(), 1000 * Percentile(soundPath, 0.5), 1000 * Percentile(soundPath, 0.95),
            1000 * Percentile(soundPath, 1.0));
    return 0;
}
