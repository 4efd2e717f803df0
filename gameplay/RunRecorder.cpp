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
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ParticleEmitter.h"
#include "platform/Transform.h"

namespace puffkin {

namespace {
constexpr float kSilenceDb = -40.0f;
// Room for a long level, so that recording never grows a list during play.
constexpr std::size_t kPitchCapacity = 200 * 70;
constexpr std::size_t kMarkCapacity = 256;
// A settled frame describes sound from about this long before its place on the frame clock
// (measured with the simulator's singer: onsets and note changes come out 50-120 ms late).
constexpr double kFrameLag = 0.05;
}  // namespace

RunRecorder::~RunRecorder() = default;

void RunRecorder::SetServices(GameController* game, Puffkin* puffkin, MicrophonePitchDetector* pitch, SaveGame* save) {
    _game = game;
    _puffkin = puffkin;
    _pitch = pitch;
    _save = save;
}

void RunRecorder::Inject(Container& c) {
    if (!_game) c.Fill(_game);
    if (!_puffkin) c.Fill(_puffkin);
    if (!_pitch) c.Fill(_pitch);
    if (!_save) c.Fill(_save);
}

void RunRecorder::Start() {
    if (_pitch) {
        _sampleRate = _pitch->micSampleRate;
        const auto& par = _pitch->Detector().par;
        if (par.freq() > 0) _framePeriod = float(par.step()) / float(par.freq());
        _pitchEvents = _pitch->onPitchDetected.Subscribe(
            [this](const std::vector<float>& list, int samples, float db) { OnPitch(list, samples, db); });
    }
    if (_game) {
        _startGame = _game->onStartGame.Subscribe([this] { Begin(); });
        _winGame = _game->onWinGame.Subscribe([this] { End(true, true); });
        _cancelGame = _game->onCancelGame.Subscribe([this] { End(false, false); });
        _quitGame = _game->onQuitGame.Subscribe([this] { End(false, false); });
        // A loss is known at the touch; the fail event follows a second later.
        _failGame = _game->onFailGame.Subscribe([this] { End(true, false); });
    }
    if (_puffkin) _crash = _puffkin->onCollided.Subscribe([this] { OnCrash(); });
}

void RunRecorder::OnDestroy() {
    for (Connection* c : {&_pitchEvents, &_startGame, &_winGame, &_failGame, &_cancelGame, &_quitGame, &_crash})
        c->Disconnect();
}

void RunRecorder::Begin() {
    if (_recording) End(false, false);
    _record.Clear();
    _figures = RunFigures{};
    _crashedObstacle = 0;
    LevelSO* level = _game ? _game->currentLevel() : nullptr;
    if (level) {
        for (const LevelSO::Level& l : level->levels())
            _record.lanes.push_back({std::int32_t(l.note), std::int32_t(l.start), std::int32_t(l.end)});
        std::size_t obstacles = 0;
        for (const LevelSO::Mark& m : level->notation())
            if (m.type == LevelSO::MarkType::Obstacle || m.type == LevelSO::MarkType::MovableObstacle) ++obstacles;
        _record.gaps.reserve(obstacles + 1);
    }
    _record.title = _game ? _game->currentLevelName() : std::string();
    _record.levelId = _game ? _game->currentLevelId() : std::string();
    _record.practice = _game && _game->isPractice();
    _record.transposition = _game ? _game->transposition() : 0;
    _record.pitch.reserve(kPitchCapacity);
    _record.marks.reserve(kMarkCapacity);
    _trackedCount = 0;
    _sparks = false;
    _startTime = engine().Time();
    _recording = true;
}

void RunRecorder::End(bool finished, bool won) {
    if (!_recording) return;
    _recording = false;
    _record.finished = finished;
    _record.won = won;
    _record.duration = engine().Time() - _startTime;
    _figures = ComputeRunFigures(_record);
    // Only a whole run that was won sets a best: a practice part or a lost run is no match for it.
    if (won && !_record.practice && _save && !_record.levelId.empty()) {
        SaveGame::BestFigures b;
        b.hasOnNote = _figures.hasOnNote;
        b.onNotePercent = std::int32_t(std::lround(_figures.onNoteShare * 100));
        b.hasLateness = _figures.changes > 0;
        b.latenessMs = std::int32_t(std::lround(_figures.lateness * 1000));
        b.hasDeviation = _figures.hasDeviation;
        b.deviationCents = std::int32_t(std::lround(_figures.deviationCents));
        _save->KeepBestFigures(_record.levelId, b);
    }
    onRunEnded();
}

float RunRecorder::FishLane() const {
    if (!_puffkin || !_game || _record.lanes.empty()) return 0;
    const Vec2 bounds = _game->verticalPlayBounds();
    const float laneHeight = (bounds.x - bounds.y) / float(_record.lanes.size());
    return laneHeight > 0 ? (_puffkin->transform().position().y - bounds.y) / laneHeight : 0;
}

void RunRecorder::OnCrash() {
    if (!_recording) return;
    const double t = engine().Time() - _startTime;
    if (_record.marks.size() < _record.marks.capacity())
        _record.marks.push_back({t, FishLane(), RunRecord::MarkKind::Crash});
    // Hit before its gap reached the fish: the gap it missed goes into the record all the same,
    // as a sliver at the moment of the crash.
    bool inside = false;
    for (const auto& g : _record.gaps) inside = inside || g.leave < 0;
    if (!inside && _game && _puffkin && _record.gaps.size() < _record.gaps.capacity()) {
        const float x = _puffkin->transform().position().x;
        const Obstacle* ahead = nullptr;
        for (const Obstacle* o : _game->obstacles()) {
            const float left = o->transform().position().x;
            if (left > x && (!ahead || left < ahead->transform().position().x)) ahead = o;
        }
        if (ahead) _record.gaps.push_back({t, -1, ahead->level(), ahead->isMovable()});
    }
    // The obstacle hit: the first one the fish is still inside, else the next one to arrive.
    int ordinal = int(_record.gaps.size()) + 1;
    for (std::size_t i = 0; i < _record.gaps.size(); ++i)
        if (_record.gaps[i].leave < 0) {
            ordinal = int(i) + 1;
            break;
        }
    _crashedObstacle = ordinal;
    // Closes the gap the fish died in, so the figures see how long it was inside.
    for (auto& g : _record.gaps)
        if (g.leave < 0) g.leave = t;
    End(true, false);
}

void RunRecorder::OnPitch(const std::vector<float>& pitchList, int samples, float db) {
    const double now = engine().Time();
    _samples += samples;
    const double origin = now - double(_samples) / double(_sampleRate);
    if (!_haveOrigin || origin < _audioOrigin) _audioOrigin = origin;
    _haveOrigin = true;
    const bool silent = db < kSilenceDb;
    for (float hz : pitchList) {
        const std::int64_t k = _frames++;
        if (!_recording) continue;
        const double t = _audioOrigin + double(k) * double(_framePeriod) - kFrameLag - _startTime;
        if (t < 0) continue;
        if (_record.pitch.size() >= _record.pitch.capacity()) continue;
        const float midi = (silent || hz <= 0) ? 0.0f : RAPTPitchDetectorExtensions::HerzToFloatMidi(hz);
        _record.pitch.push_back({t, midi > 0 ? midi : 0.0f});
    }
}

void RunRecorder::Update() {
    if (!_recording || !_game || !_puffkin) return;
    const double t = engine().Time() - _startTime;
    const float x = _puffkin->transform().position().x;
    for (Obstacle* o : _game->obstacles()) {
        const std::uint64_t id = o->gameObject().id();
        Tracked* slot = nullptr;
        for (std::size_t i = 0; i < _trackedCount; ++i)
            if (_tracked[i].id == id) slot = &_tracked[i];
        if (!slot) {
            if (_trackedCount == kTracked) {
                // Forget the ones long behind the fish.
                std::size_t kept = 0;
                for (std::size_t i = 0; i < _trackedCount; ++i)
                    if (!_tracked[i].left) _tracked[kept++] = _tracked[i];
                _trackedCount = kept;
                if (_trackedCount == kTracked) continue;
            }
            slot = &_tracked[_trackedCount++];
            *slot = Tracked{id, -1, false};
        }
        const float left = o->transform().position().x;
        const float right = left + o->size().x;
        if (slot->gap < 0 && left <= x && _record.gaps.size() < _record.gaps.capacity()) {
            slot->gap = int(_record.gaps.size());
            _record.gaps.push_back({t, -1, o->level(), o->isMovable()});
        }
        if (slot->gap >= 0 && !slot->left && right < x) {
            slot->left = true;
            _record.gaps[std::size_t(slot->gap)].leave = t;
        }
    }
    const bool sparks = (_puffkin->_bottomSparks && _puffkin->_bottomSparks->IsPlaying()) ||
                        (_puffkin->_upperSparks && _puffkin->_upperSparks->IsPlaying());
    if (sparks && !_sparks && _record.marks.size() < _record.marks.capacity())
        _record.marks.push_back({t, FishLane(), RunRecord::MarkKind::Scrape});
    _sparks = sparks;
}

}  // namespace puffkin
