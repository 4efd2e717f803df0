#pragma once
// Fills a RunRecord while a level runs: the tracker's settled frames placed at the moment they
// were sung, the gaps the fish swims through, scrapes and the crash. Listens to the same pitch
// events as the steering; allocates only when a level starts, never per frame. A long run keeps
// its whole pitch line in the same room: the figures are tallied as the gaps pass, and the frames
// behind are thinned for the chart.
#include <cstddef>
#include <cstdint>

#include "gameplay/RunRecord.h"
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class MicrophonePitchDetector;
class Obstacle;
class Puffkin;
class SaveGame;

class RunRecorder : public ComponentOf<RunRecorder> {
public:
    RunRecorder() = default;
    ~RunRecorder() override;

    // The run being recorded, or the last one once it has ended.
    const RunRecord& record() const { return _run.record; }
    bool isRecording() const { return _run.recording; }
    // The figures of the last run, computed once when it ended.
    const RunFigures& figures() const { return _run.figures; }
    // Raised once when a run ends (won, crashed, cancelled or quit), after the figures are set
    // and, for a full run that was won, the level's best figures kept.
    FreshOnCopy<Event<>> onRunEnded;

    // The number of obstacles the fish had entered or was about to enter when the run ended in
    // a crash: the one it hit is the last of them (1-based); 0 without a crash.
    int crashedObstacle() const { return _run.crashedObstacle; }

    void Inject(Container& c) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // The pitch listener (public for the allocation test).
    void OnPitch(const std::vector<float>& pitchList, int samples, float db);

private:
    void Begin();
    void End(bool finished, bool won);
    void OnCrash();
    float FishLane() const;

    // Services.
    GameController* _game = nullptr;
    Puffkin* _puffkin = nullptr;
    MicrophonePitchDetector* _pitch = nullptr;
    SaveGame* _save = nullptr;

    // Obstacles seen so far in this run, by object id, with their gap in the record.
    static constexpr std::size_t kTracked = 16;
    struct Tracked {
        std::uint64_t id = 0;
        int gap = -1;  // -1: not yet entered
        bool left = false;
    };
    // A copy records nothing until it starts on its own.
    // Makes room in a full pitch line: the frames already counted in the figures are thinned to one
    // per cell, the cells twice as wide whenever that frees too little. False: nothing to thin.
    bool Thin();

    struct Run {
        RunRecord record;
        RunFigures figures;
        RunFiguresTally tally;
        double cellSeconds = 0;  // the counted part of the pitch line keeps one frame per cell
        bool recording = false;
        double startTime = 0;
        // Audio clock: samples and frames since listening began, and the earliest estimate of the
        // engine time of sample 0 (an event arrives a little after its last sample).
        std::int64_t samples = 0;
        std::int64_t frames = 0;
        double audioOrigin = 0;
        bool haveOrigin = false;
        float framePeriod = 0.015f;
        int sampleRate = 16000;
        Tracked tracked[kTracked];
        std::size_t trackedCount = 0;
        bool sparks = false;
        int crashedObstacle = 0;
    };
    FreshOnCopy<Run> _run;
    Connection _pitchEvents, _startGame, _winGame, _failGame, _cancelGame, _quitGame, _crash;
};

}  // namespace puffkin
