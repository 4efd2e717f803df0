// The level in real time: wall-clock frames on the SDL backend (offscreen drawing, no sound out,
// so nothing the game plays can reach a virtual microphone), the voice from the capture device.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "PlayLevel.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/Engine.h"
#include "platform/sdl/SdlBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Json.h"

namespace puffkin::play {

namespace {

// Longer than any stall of a loaded machine, shorter than the time an obstacle takes to pass the avatar.
constexpr double kLongestFrameStep = 0.5;

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Unwinds every wait of the run when SIGINT or SIGTERM arrives.
struct Stopped {
    int signo;
};

double UnixSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Follows the capture device's looping buffer from frame to frame: how many samples have arrived
// in all, and when they last arrived.
struct CaptureWatch {
    explicit CaptureWatch(IMicrophone& m) : mic(m) {}
    IMicrophone& mic;
    std::int64_t total = 0;
    int lastPos = 0;
    double firstArrival = -1, lastArrival = -1;
    double maxGap = 0;  // longest wait between two arrivals while measuring
    bool measureGaps = false;
    // Losses of the device (unplugged, its server stopped) and the time spent without it.
    int losses = 0;
    bool lost = false;
    double lostSince = 0, lostSeconds = 0;
    std::vector<float> buffer;

    // Returns the number of new samples; they end at mic.GetPosition().
    int Poll(double now) {
        if (mic.IsLost()) {
            if (!lost) ++losses, lostSince = now;
            lost = true;
            return 0;
        }
        if (!mic.IsRecording() || mic.SampleCount() <= 0) return 0;
        if (lost) {  // recording again into a new buffer, from index 0, once sound comes
            if (mic.GetPosition() == 0) return 0;
            lost = false;
            lostSeconds += now - lostSince;
            lastPos = 0;
        }
        const int L = mic.SampleCount();
        const int pos = mic.GetPosition();
        const int fresh = ((pos - lastPos) % L + L) % L;
        lastPos = pos;
        if (fresh == 0) return 0;
        total += fresh;
        if (firstArrival < 0) firstArrival = now;
        if (measureGaps && lastArrival >= 0) maxGap = std::max(maxGap, now - lastArrival);
        lastArrival = now;
        return fresh;
    }

    // Index (in all samples so far) of the first of the last `fresh` samples at or above the
    // threshold, or -1.
    std::int64_t FindLoud(int fresh, float threshold) {
        if (fresh <= 0) return -1;
        mic.GetData(buffer);
        const int L = int(buffer.size());
        if (L == 0) return -1;
        const int from = ((lastPos - fresh) % L + L) % L;
        for (int k = 0; k < fresh; ++k)
            if (std::abs(buffer[std::size_t((from + k) % L)]) >= threshold) return total - fresh + k;
        return -1;
    }
};

int PlayRealtimeUntilStopped(const LoadedContent& content, const LevelChoice& choice, const RealtimeOptions& o);

}  // namespace

int PlayRealtime(const LoadedContent& content, const LevelChoice& choice, const RealtimeOptions& o) {
    CatchStopSignals();
    try {
        return PlayRealtimeUntilStopped(content, choice, o);
    } catch (const Stopped& s) {
        std::fprintf(stderr, "puffkin-play-level: stopped by %s\n", StopSignalName(s.signo));
        return 128 + s.signo;
    }
}

namespace {

int PlayRealtimeUntilStopped(const LoadedContent& content, const LevelChoice& choice, const RealtimeOptions& o) {
    std::string error;
    const int songIndex = FindLevel(content, choice, error);
    if (songIndex < -1) {
        std::fprintf(stderr, "puffkin-play-level: %s\n", error.c_str());
        return 2;
    }
    SdlBackendOptions so = SdlBackendOptions::Offscreen(choice.width, choice.height, o.contentDir);
    so.backgroundRasters = true;  // real time: no frame waits for a picture
    so.microphone = o.microphone;
    SdlBackend backend(so);
    if (!backend.Ok()) {
        std::fprintf(stderr, "puffkin-play-level: %s\n", backend.Error().c_str());
        return 1;
    }
    Engine engine(backend);
    engine.SetTargetFrameRate(sim::kFrameRate);
    MemoryPreferenceStore store;
    GameplayScene scene = BuildGameplayScene(engine, GameplayContent::From(content), store);
    GameController& gc = *scene.controller;
    IMicrophone& mic = backend.GetMicrophone();
    const int rate = scene.pitchDetector->micSampleRate;

    // Wall-clock frames at the target rate, as the game's own loop runs them.
    using clock = std::chrono::steady_clock;
    const double start = backend.NowSeconds();
    double last = start;
    auto next = clock::now();
    CaptureWatch capture(mic);
    int frames = 0;
    std::vector<double> frameWork;  // seconds each frame took to update and draw
    double behind = 0;              // wall time the game clock did not follow (stalls)
    auto frame = [&]() -> int {
        if (const int signo = StopSignalReceived()) throw Stopped{signo};
        const double now = backend.NowSeconds();
        // A stall is caught up, not skipped: the voice keeps coming at the wall clock's pace.
        // Only a very long one is cut short, so that nothing jumps across the screen.
        const double dt = std::clamp(now - last, 0.0, kLongestFrameStep);
        behind += std::max(0.0, now - last - dt);
        last = now;
        engine.RunFrame(dt);
        ++frames;
        frameWork.push_back(backend.NowSeconds() - now);
        next += std::chrono::nanoseconds(1000000000LL / sim::kFrameRate);
        const auto t = clock::now();
        if (next > t) std::this_thread::sleep_until(next);
        else next = t;
        return capture.Poll(backend.NowSeconds());
    };
    auto since = [&](double from) { return backend.NowSeconds() - from; };

    // The game switches the microphone on in its first frame.
    for (int i = 0; i < 30 && !mic.IsRecording(); ++i) frame();
    if (!mic.IsRecording()) {
        std::fprintf(
            stderr, "puffkin-play-level: the capture device %s could not be opened (run with --log for SDL's reason)\n",
            mic.DeviceName().c_str());
        return 1;
    }
    const double opened = backend.NowSeconds();
    while (capture.total < std::int64_t(o.warmup * rate)) {
        frame();
        if (since(opened) > o.wait) {
            std::fprintf(stderr,
                         "puffkin-play-level: the capture device %s delivered %lld samples in %.0f s; is its sound "
                         "server running?\n",
                         mic.DeviceName().c_str(), static_cast<long long>(capture.total), o.wait);
            return 1;
        }
    }
    const double firstCaptureMs = (capture.firstArrival - opened) * 1000.0;
    const Json ready = {{"ready", true},
                        {"device", mic.DeviceName()},
                        {"rate", rate},
                        {"firstCapture_ms", JsonRounded(firstCaptureMs, 1)}};
    std::printf("%s\n", JsonText(ready).c_str());
    std::fflush(stdout);

    // Wait for the count-in on the capture stream.
    const double readyAt = backend.NowSeconds();
    std::int64_t onset = -1;
    double heardUnix = 0;
    while (onset < 0) {
        const int fresh = frame();
        onset = capture.FindLoud(fresh, kCountInThreshold);
        if (onset >= 0) heardUnix = UnixSeconds();
        if (onset < 0 && since(readyAt) > o.wait) {
            std::fprintf(stderr,
                         "puffkin-play-level: no count-in heard on %s within %.0f s; is the voice file "
                         "(puffkin-play-level --write-voice) playing into it?\n",
                         mic.DeviceName().c_str(), o.wait);
            return 1;
        }
    }
    // How long the onset had been in the buffer when the frame saw it.
    const double onsetAgeMs = double(capture.total - onset) / rate * 1000.0;
    const std::int64_t levelSample = onset + std::int64_t(std::llround((kLevelAt - kCountInAt) * rate));
    while (capture.total < levelSample) {
        frame();
        if (since(readyAt) > o.wait + kLevelAt) {
            std::fprintf(stderr, "puffkin-play-level: the capture stream stopped after the count-in\n");
            return 1;
        }
    }
    const double lateMs = double(capture.total - levelSample) / rate * 1000.0;

    bool won = false, failed = false;
    double endedAt = -1, t0 = 0;
    gc.onWinGame += [&] {
        won = true;
        endedAt = engine.Time() - t0;
    };
    gc.onFailGame += [&] { failed = true; };
    int events = 0;
    scene.pitchDetector->onPitchDetected += [&](const std::vector<float>& hz, int, float db) {
        if (!gc.isRunning()) return;
        ++events;
        if (!o.trace) return;
        std::string heard;
        for (float f : hz)
            heard += (f > 0 ? std::to_string(int(std::lround(12 * std::log2(f / 440.0) + 69))) : "-") + " ";
        std::fprintf(stderr, "t=%.3f db=%.1f heard=[%s] lane=%d%s\n", engine.Time() - t0, db, heard.c_str(),
                     scene.puffkin->level(), scene.puffkin->wasTouchedObstacleDuringGame() ? " touched" : "");
    };

    t0 = engine.Time();
    StartLevel(scene, songIndex, choice);
    LevelSO& level = *gc.currentLevel();
    const auto timeline = sim::BuildTimeline(level, gc.transposition(), Geometry(scene));
    double lastEnd = 0;
    for (auto& it : timeline) lastEnd = std::max({lastEnd, it.leave, it.handled + it.length + 0.5});
    const double limit = lastEnd + 30.0;

    sim::RunResult r;
    r.level = gc.currentLevelName();
    r.transposition = gc.transposition();
    r.bonusCount = level.bonusCount();
    const std::int64_t capturedAtStart = capture.total;
    const double wallStart = backend.NowSeconds();
    capture.measureGaps = true;
    frameWork.clear();
    behind = 0;
    const int framesAtStart = frames;
    // The level waits while the device is gone, but the limit is wall time and counts the wait:
    // a sound server that never comes back ends the run. A line at each pause and each
    // resumption gives the level's own time, so that a player of the voice file can stop and go
    // on where the level does.
    double pausedSeconds = 0, pausedAt = -1;
    while (!won && !failed && since(wallStart) < limit) {
        frame();
        if (gc.pausedForMicrophone() != (pausedAt >= 0)) {
            const double now = engine.Time();
            if (pausedAt < 0) pausedAt = now;
            else pausedSeconds += now - pausedAt, pausedAt = -1;
            std::printf("{\"%s\":true,\"level_s\":%.3f,\"unix\":%.3f}\n", pausedAt >= 0 ? "paused" : "resumed",
                        (pausedAt >= 0 ? pausedAt : now) - t0 - pausedSeconds, UnixSeconds());
            std::fflush(stdout);
        }
        if (!gc.isRunning() && endedAt < 0 && !won) endedAt = engine.Time() - t0;
    }
    const double wall = backend.NowSeconds() - wallStart;
    r.completed = won || failed;
    r.won = won;
    r.duration = endedAt < 0 ? engine.Time() - t0 : endedAt;
    r.bonusesPicked = scene.puffkin->bonusCounter();
    r.touched = scene.puffkin->wasTouchedObstacleDuringGame();
    r.pitchEvents = events;
    if (won) r.stars = StarsOfWin(scene, content, songIndex, choice);

    Json result = sim::ResultFields(r);
    result["device"] = mic.DeviceName();
    result["firstCapture_ms"] = JsonRounded(firstCaptureMs, 1);
    result["countInHeard_unix"] = JsonRounded(heardUnix, 3);
    result["countInAge_ms"] = JsonRounded(onsetAgeMs, 1);
    result["startLate_ms"] = JsonRounded(lateMs, 1);
    result["capturedRate_hz"] = JsonRounded(
        wall > capture.lostSeconds ? double(capture.total - capturedAtStart) / (wall - capture.lostSeconds) : 0.0, 0);
    result["maxCaptureGap_ms"] = JsonRounded(capture.maxGap * 1000.0, 1);
    result["frames"] = frames - framesAtStart;
    result["frameMedian_ms"] = JsonRounded(Percentile(frameWork, 0.5) * 1000.0, 1);
    result["frame95_ms"] = JsonRounded(Percentile(frameWork, 0.95) * 1000.0, 1);
    result["longestFrame_ms"] = JsonRounded(Percentile(frameWork, 1.0) * 1000.0, 1);
    result["clockBehind_ms"] = JsonRounded(behind * 1000.0, 1);
    result["captureLosses"] = capture.losses;
    result["captureLost_ms"] = JsonRounded(capture.lostSeconds * 1000.0, 0);
    result["deviceLosses"] = mic.LossCount();
    std::printf("%s\n", JsonText(result).c_str());
    std::fflush(stdout);
    if (!r.completed) {
        std::fprintf(stderr,
                     "puffkin-play-level: the level did not end within %.0f s of wall time, the time it should take "
                     "and 30 s more%s\n",
                     limit, capture.losses ? " (the capture device was lost; is its sound server running?)" : "");
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace puffkin::play
