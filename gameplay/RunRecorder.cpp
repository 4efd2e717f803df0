#include "gameplay/RunRecorder.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Puffkin.h"
#include "levels/LevelSO.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/ParticleEmitter.h"

namespace puffkin {

namespace {
constexpr float kSilenceDb = -40.0f;
// Room for 210 s of frames; a longer run thins what it has counted, so recording never grows a
// list during play.
constexpr std::size_t kPitchCapacity = 200 * 70;
// Frames this close to the newest one are kept whole: a gap entered now may still reach back.
constexpr double kKeptWholeSeconds = 2.0;
constexpr std::size_t kMarkCapacity = 256;
// A settled frame describes sound from about this long before its place on the frame clock
// (measured with the simulator's singer: onsets and note changes come out 50-120 ms late).
constexpr double kFrameLag = 0.05;
}  // namespace

RunRecorder::~RunRecorder() = default;

void RunRecorder::Inject(Container& c) {
    c.Require(_game, *this);
    c.Require(_puffkin, *this);
    c.Require(_pitch, *this);
    c.Require(_save, *this);
}

void RunRecorder::Start() {
    // The rate and the frame period have to be set before OnPitch runs, since it places frames in
    // time with them.
    _run.sampleRate = _pitch->micSampleRate;
    const auto& par = _pitch->Detector().par;
    if (par.freq() > 0) _run.framePeriod = float(par.step()) / float(par.freq());
    _pitchEvents = _pitch->onPitchDetected.Subscribe(
        [this](const std::vector<float>& list, int samples, float db) { OnPitch(list, samples, db); });
    _startGame = _game->onStartGame.Subscribe([this] { Begin(); });
    _winGame = _game->onWinGame.Subscribe([this] { End(true, true); });
    _cancelGame = _game->onCancelGame.Subscribe([this] { End(false, false); });
    _quitGame = _game->onQuitGame.Subscribe([this] { End(false, false); });
    // A loss is known at the touch; the fail event follows a second later.
    _failGame = _game->onFailGame.Subscribe([this] { End(true, false); });
    _crash = _puffkin->onCollided.Subscribe([this] { OnCrash(); });
}

void RunRecorder::OnDestroy() {
    // The handlers capture this, so none may stay connected once the recorder is gone.
    for (Connection* c : {&_pitchEvents, &_startGame, &_winGame, &_failGame, &_cancelGame, &_quitGame, &_crash})
        c->Disconnect();
}

void RunRecorder::Begin() {
    if (_run.recording) End(false, false);
    _run.record.Clear();
    _run.figures = RunFigures{};
    _run.tally = RunFiguresTally{};
    _run.cellSeconds = 0;
    _run.crashedObstacle = 0;
    LevelSO* level = _game->currentLevel();
    if (level) {
        for (const LevelSO::Level& l : level->levels())
            _run.record.lanes.push_back({std::int32_t(l.note), std::int32_t(l.start), std::int32_t(l.end)});
        std::size_t obstacles = 0;
        for (const LevelSO::Mark& m : level->notation())
            if (m.type == LevelSO::MarkType::Obstacle || m.type == LevelSO::MarkType::MovableObstacle) ++obstacles;
        _run.record.gaps.reserve(obstacles + 1);
    }
    _run.record.title = _game->currentLevelName();
    _run.record.levelId = _game->currentLevelId();
    _run.record.practice = _game->isPractice();
    _run.record.transposition = _game->transposition();
    _run.record.pitch.reserve(kPitchCapacity);
    _run.record.marks.reserve(kMarkCapacity);
    _run.trackedCount = 0;
    _run.sparks = false;
    _run.startTime = engine().Time();
    _run.recording = true;
}

void RunRecorder::End(bool finished, bool won) {
    if (!_run.recording) return;
    _run.recording = false;
    _run.record.finished = finished;
    _run.record.won = won;
    _run.record.duration = engine().Time() - _run.startTime;
    _run.tally.Advance(_run.record, true);
    _run.figures = _run.tally.Figures();
    // Only a whole run that was won sets a best: a practice part or a lost run is no match for it.
    if (won && !_run.record.practice && !_run.record.levelId.empty()) {
        SaveGame::BestFigures b;
        b.hasOnNote = _run.figures.hasOnNote;
        b.onNotePercent = std::int32_t(std::lround(_run.figures.onNoteShare * 100));
        b.hasLateness = _run.figures.changes > 0;
        b.latenessMs = std::int32_t(std::lround(_run.figures.lateness * 1000));
        b.hasDeviation = _run.figures.hasDeviation;
        b.deviationCents = std::int32_t(std::lround(_run.figures.deviationCents));
        _save->KeepBestFigures(_run.record.levelId, b);
    }
    onRunEnded();
}

float RunRecorder::FishLane() const {
    if (_run.record.lanes.empty()) return 0;
    const Vec2 bounds = _game->verticalPlayBounds();
    // With bounds 4 and -4 and four lanes, a lane is 2 high, and a fish at height 1 is at (1 + 4)
    // / 2 = 2.5, the middle of lane 2.
    const float laneHeight = (bounds.x - bounds.y) / float(_run.record.lanes.size());
    return laneHeight > 0 ? (_puffkin->transform().position().y - bounds.y) / laneHeight : 0;
}

void RunRecorder::OnCrash() {
    if (!_run.recording) return;
    const double t = engine().Time() - _run.startTime;
    if (_run.record.marks.size() < _run.record.marks.capacity())
        _run.record.marks.push_back({t, FishLane(), RunRecord::MarkKind::Crash});
    // Hit before its gap reached the fish: the gap it missed goes into the record all the same,
    // as a sliver at the moment of the crash.
    bool inside = false;
    for (const auto& g : _run.record.gaps) inside = inside || g.leave < 0;
    if (!inside && _run.record.gaps.size() < _run.record.gaps.capacity()) {
        const float x = _puffkin->transform().position().x;
        const Obstacle* ahead = nullptr;
        for (const Obstacle* o : _game->obstacles()) {
            // An obstacle's position is its left edge; the nearest one still ahead of the fish is
            // wanted.
            const float left = o->transform().position().x;
            if (left > x && (!ahead || left < ahead->transform().position().x)) ahead = o;
        }
        if (ahead) _run.record.gaps.push_back({t, -1, ahead->level(), ahead->isMovable()});
    }
    // The obstacle hit: the first one the fish is still inside, else the next one to arrive.
    int ordinal = int(_run.record.gaps.size()) + 1;
    // This search relies on open gaps having a negative leave time, so it must come before they
    // are closed below. With three gaps passed and the fourth just added as a sliver, index 3 is
    // open and the ordinal is 4.
    for (std::size_t i = 0; i < _run.record.gaps.size(); ++i)
        if (_run.record.gaps[i].leave < 0) {
            ordinal = int(i) + 1;
            break;
        }
    _run.crashedObstacle = ordinal;
    // Closes the gap the fish died in, so the figures see how long it was inside.
    for (auto& g : _run.record.gaps)
        if (g.leave < 0) g.leave = t;
    End(true, false);
}

void RunRecorder::OnPitch(const std::vector<float>& pitchList, int samples, float db) {
    const double now = engine().Time();
    _run.samples += samples;
    const double origin = now - double(_run.samples) / double(_run.sampleRate);
    if (!_run.haveOrigin || origin < _run.audioOrigin) _run.audioOrigin = origin;
    _run.haveOrigin = true;
    const bool silent = db < kSilenceDb;
    for (float hz : pitchList) {
        const std::int64_t k = _run.frames++;
        if (!_run.recording) continue;
        const double t = _run.audioOrigin + double(k) * double(_run.framePeriod) - kFrameLag - _run.startTime;
        if (t < 0) continue;
        if (_run.record.pitch.size() >= _run.record.pitch.capacity() && !Thin()) continue;
        const float midi = (silent || hz <= 0) ? 0.0f : RAPTPitchDetectorExtensions::HerzToFloatMidi(hz);
        _run.record.pitch.push_back({t, midi > 0 ? midi : 0.0f});
    }
}

bool RunRecorder::Thin() {
    auto& pitch = _run.record.pitch;
    if (pitch.empty()) return false;
    _run.tally.Advance(_run.record, false);
    const double counted = std::min(_run.tally.NeededFrom(_run.record), pitch.back().t - kKeptWholeSeconds);
    const auto cut = std::size_t(std::lower_bound(pitch.begin(), pitch.end(), counted,
                                                  [](const RunRecord::Pitch& p, double v) { return p.t < v; }) -
                                 pitch.begin());
    if (cut < 2) return false;
    if (_run.cellSeconds <= 0) _run.cellSeconds = 2 * double(_run.framePeriod);
    // Free at least a quarter of the line, so thinning stays rare; the cells only grow.
    for (;; _run.cellSeconds *= 2) {
        std::size_t kept = 0;
        double cell = -1;
        for (std::size_t i = 0; i < cut; ++i) {
            const double c = std::floor(pitch[i].t / _run.cellSeconds);
            if (c == cell) continue;
            cell = c;
            pitch[kept++] = pitch[i];
        }
        const std::size_t freed = cut - kept;
        if (freed > 0) {
            std::move(pitch.begin() + std::ptrdiff_t(cut), pitch.end(), pitch.begin() + std::ptrdiff_t(kept));
            pitch.resize(pitch.size() - freed);
        }
        if (pitch.size() <= pitch.capacity() * 3 / 4 || kept < 2) return pitch.size() < pitch.capacity();
    }
}

void RunRecorder::Update() {
    if (!_run.recording) return;
    const double t = engine().Time() - _run.startTime;
    const float x = _puffkin->transform().position().x;
    for (Obstacle* o : _game->obstacles()) {
        const std::uint64_t id = o->gameObject().id();
        Tracked* slot = nullptr;
        for (std::size_t i = 0; i < _run.trackedCount; ++i)
            if (_run.tracked[i].id == id) slot = &_run.tracked[i];
        if (!slot) {
            if (_run.trackedCount == kTracked) {
                // Forget the ones long behind the fish.
                std::size_t kept = 0;
                // Compacts in place, keeping obstacles whose right edge has not yet passed the
                // fish, as their gaps still need a leave time.
                for (std::size_t i = 0; i < _run.trackedCount; ++i)
                    if (!_run.tracked[i].left) _run.tracked[kept++] = _run.tracked[i];
                _run.trackedCount = kept;
                // No slot came free, so this obstacle is tried again next frame.
                if (_run.trackedCount == kTracked) continue;
            }
            slot = &_run.tracked[_run.trackedCount++];
            *slot = Tracked{id, -1, false};
        }
        const float left = o->transform().position().x;
        const float right = left + o->size().x;
        // The slot keeps the index of its gap, so the leave time reaches the right entry. After a
        // long frame both edges may have passed, and the gap then opens and closes at the same
        // moment.
        if (slot->gap < 0 && left <= x && _run.record.gaps.size() < _run.record.gaps.capacity()) {
            slot->gap = int(_run.record.gaps.size());
            _run.record.gaps.push_back({t, -1, o->level(), o->isMovable()});
        }
        if (slot->gap >= 0 && !slot->left && right < x) {
            slot->left = true;
            _run.record.gaps[std::size_t(slot->gap)].leave = t;
        }
    }
    const bool sparks = (_puffkin->_bottomSparks && _puffkin->_bottomSparks->IsPlaying()) ||
                        (_puffkin->_upperSparks && _puffkin->_upperSparks->IsPlaying());
    // Only the change from no sparks to sparks adds a mark, so one long scrape counts once.
    if (sparks && !_run.sparks && _run.record.marks.size() < _run.record.marks.capacity())
        _run.record.marks.push_back({t, FishLane(), RunRecord::MarkKind::Scrape});
    _run.sparks = sparks;
}

}  // namespace puffkin
