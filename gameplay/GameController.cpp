/*
 * Drives a level from the menu's choice to its win, loss or cancel. Starting a level resets the
 * run state, ramps up the speed and connects the pitch events; Update then counts down
 * beatRemainingTime and hands the next mark to HandleMark, which spawns a copy and sets the next
 * wait. Spawned obstacles and bonuses stay in lists until their destroyed events take them out,
 * and the level is won once the marks and both lists are used up. A collision ends the run at once
 * but reports the loss later.
 */
#include "gameplay/GameController.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Bonus.h"
#include "gameplay/MovableSprite.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Piano.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "gameplay/SoundHint.h"
#include "levels/LevelTiming.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/audio/RecordingPermission.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Tween.h"
#include "platform/system/Log.h"

namespace puffkin {

GameController::~GameController() = default;

void GameController::Inject(Container& container) {
    container.Require(_puffkin, *this);
    container.Require(_pitchDetector, *this);
    container.Require(_saveGame, *this);
    container.Require(_piano, *this);
}

void GameController::Start() {
    engine().SetTargetFrameRate(kFrameRate);
    // Songs are prepared here, before a menu can start one through currentLevel().
    if (_pack)
        for (auto& song : _pack->levelContainers())
            if (song) song->InitForGame();
    _collided = _puffkin->onCollided.Subscribe([this] { OnPuffkinCollided(); });
    Vec2 size = ScreenService::ScreenSizeWorld();
    Rect rect = ScreenService::ScreenRectWorld();
    _run.holeSize = size.y * _relativeHoleSize;
    // With the world running from -5 to 5 and a padding of 0.06, the bounds become 4.4 and -4.4.
    // They are worked out once here, unlike verticalPadding(), which reads the screen on each
    // call.
    _run.verticalBounds.x = rect.yMax - size.y * _relativeVerticalPadding;
    _run.verticalBounds.y = rect.yMin + size.y * _relativeVerticalPadding;
    if (_tutorial) _tutorial->InitForGame();
    EnableMicrophone();
}

void GameController::EnableMicrophone() {
    RecordingPermission permission(engine().Microphone());
    if (permission.HasUserAuthorizedPermission(RecordingPermission::kMicrophone)) {
        _pitchDetector->Record(true);
        return;
    }
    // The answer may come after this controller is gone, so the callback goes through the lifetime
    // guard before it touches the detector.
    permission.RequestUserPermission(RecordingPermission::kMicrophone,
                                     _lifetime.Guard([this] { _pitchDetector->Record(true); }));
}

// Subscriptions are cut first so that no pitch or collision event reaches a controller being torn
// down; ending the lifetime then silences the guarded callbacks.
void GameController::OnDestroy() {
    _collided.Disconnect();
    DetachSteering();
    _lifetime.End();
}

std::int32_t GameController::levelContainersCount() const {
    LevelSO* level = currentLevel();
    return level ? std::int32_t(level->levels().size()) : 0;
}

LevelSO* GameController::currentLevel() const {
    if (_run.selectedLevelIdx < 0) return _tutorial.get();
    if (!_pack) return nullptr;
    auto& songs = _pack->levelContainers();
    if (std::size_t(_run.selectedLevelIdx) >= songs.size() || !songs[std::size_t(_run.selectedLevelIdx)])
        return nullptr;
    return songs[std::size_t(_run.selectedLevelIdx)]->GetLevel(_run.selectedDifficulty);
}

const std::vector<std::shared_ptr<LevelContainerSO>>& GameController::levelContainers() const {
    // The function returns a reference, so the empty list has to outlive the call.
    static const std::vector<std::shared_ptr<LevelContainerSO>> none;
    return _pack ? _pack->levelContainers() : none;
}

float GameController::verticalPadding() const { return ScreenService::ScreenSizeWorld().y * _relativeVerticalPadding; }

std::string GameController::currentLevelId() const {
    if (_run.selectedLevelIdx < 0 || !_pack || std::size_t(_run.selectedLevelIdx) >= _pack->levelContainers().size())
        return "";
    return _pack->levelContainers()[std::size_t(_run.selectedLevelIdx)]->GetUniqueId(_run.selectedDifficulty);
}

std::string GameController::currentLevelName() const {
    if (_run.selectedLevelIdx < 0) return "Tutorial";
    if (!_pack || std::size_t(_run.selectedLevelIdx) >= _pack->levelContainers().size()) return "";
    auto& song = _pack->levelContainers()[std::size_t(_run.selectedLevelIdx)];
    return song->levelName() + " " + LevelContainerSO::DifficultyName(_run.selectedDifficulty);
}

// ---- Operations from the menus ----

void GameController::PlayLevel(std::int32_t levelIdx, LevelContainerSO::Difficulty difficulty) {
    // The selection must be in place before StartGame, which takes the speed and the first pause
    // from currentLevel(). A practiceFrom left over from an earlier run would start the level
    // part-way and keep it from saving stars.
    _run.selectedLevelIdx = levelIdx;
    _run.selectedDifficulty = difficulty;
    _run.practiceFrom = 0;
    CalcTransposition();
    StartGame();
}

void GameController::PlayTutorial() {
    _run.selectedLevelIdx = -1;
    _run.selectedDifficulty = LevelContainerSO::Difficulty::Normal;
    _run.practiceFrom = 0;
    CalcTransposition();
    StartGame();
}

void GameController::RestartGame() {
    // Restarting a practice run therefore plays the whole level. The selection and the
    // transposition are kept as they were. Listeners hear onStartGame, raised inside StartGame,
    // before onRestartGame.
    _run.practiceFrom = 0;
    ClearGame();
    _puffkin->HardRestart();
    _puffkin->Explode();
    StartGame();
    onRestartGame();
}

// Only a running level can be cancelled: during the crash animation the loss stands.
void GameController::CancelGame() {
    if (_run.state != State::Running) return;
    DropPendingFailure();
    FadeOutGame();
    _run.state = State::Stopped;
    DetachSteering();
    onCancelGame();
}

void GameController::QuitGame() {
    DropPendingFailure();
    // Left in the middle (the back gesture): the level stops as a cancel would, without its banner.
    if (_run.state == State::Running) FadeOutGame();
    ClearGame();
    onQuitGame();
}

void GameController::SkipSoundHints() { _run.skipSoundHints = true; }

void GameController::Pause() {
    if (_run.state != State::Running || _run.paused) return;
    Debug::Log("Level paused");
    // The state stays Running and the speed tween is left alone; the flag alone makes speed()
    // return 0 and Update return early.
    _run.paused = true;
    DetachSteering();
}

void GameController::Resume() {
    if (!_run.paused) return;
    // The flag is cleared even when the level has stopped meanwhile, but speed and steering come
    // back only for a running one.
    _run.paused = false;
    if (_run.state != State::Running) return;
    Debug::Log("Level goes on");
    LevelSO* level = currentLevel();
    RampSpeed(0.0f, level ? level->speed() : _run.speed, Ease::InOutSine);
    AttachSteering();
}

// ---- Level lifecycle ----

void GameController::StartGame() {
    // A loss still waiting on the crash animation belongs to the level left behind.
    DropPendingFailure();
    // Clearing comes before the fields below are set, so nothing spawned by the previous run is
    // counted in the new one.
    ClearGame();
    LevelSO* level = currentLevel();
    float target = level ? level->speed() : 0.0f;
    RampSpeed(0.0f, target, Ease::InOutSine);
    _run.paused = false;
    _run.steering = _saveGame->IsQuickSteering() ? Steering::Quick : Steering::Steady;
    _run.quickAgreeing = 0;
    _run.quickStreak = 0;
    // A time far in the past, so WaitOnTheNextLane does not take the start of the level for a
    // moment just after a quick move.
    _run.quickSteeredAt = -1e9;
    // AttachSteering does nothing while connected, so without this a level started over a running
    // one would keep the listeners of the old steering mode.
    DetachSteering();
    AttachSteering();
    _run.beatRemainingTime = level ? level->pauseLength() : 0.0f;
    // Zero for a full run, or the mark a practice run begins at.
    _run.markIdx = _run.practiceFrom;
    _run.lastTones.clear();
    _run.voiced = true;
    _run.silent = true;  // the fish comes in puffed up, waiting
    _run.entering = true;
    _run.state = State::Running;
    // Raised last, so a listener already sees a running level with all its counters reset.
    onStartGame();
}

void GameController::ClearGame() {
    // Destruction waits for the end of the frame; switched off now, a cleared obstacle cannot hit
    // the Puffkin of a level restarted in the same frame.
    for (Obstacle* o : _run.obstacles)
        if (o) {
            o->gameObject().SetActive(false);
            engine().Destroy(o->gameObject());
        }
    // The list is emptied at once although the objects live until the end of the frame. Their
    // destroyed events then find no entry to erase, which OnObstacleDestroyed and OnBonusDestroyed
    // accept.
    _run.obstacles.clear();
    for (Bonus* b : _run.bonuses)
        if (b) {
            b->gameObject().SetActive(false);
            engine().Destroy(b->gameObject());
        }
    _run.bonuses.clear();
    _puffkin->ClearGameValues();
    _run.skipSoundHints = false;
}

void GameController::PauseForMicrophone(bool paused) {
    if (paused != _run.pausedForMicrophone)
        Debug::Log(paused ? "Level paused: the microphone is gone" : "Level goes on: the microphone records again");
    _run.pausedForMicrophone = paused;
}

void GameController::FadeOutGame() {
    // Both pause flags must be off here: speed() returns 0 while either is set, which would hide
    // the fade from whatever scrolls.
    PauseForMicrophone(false);
    _run.paused = false;
    LevelSO* level = currentLevel();
    RampSpeed(level ? level->speed() : _run.speed, 0.0f, Ease::InSine);
    // Stopping the state right away halts the scheduler and makes OnPuffkinCollided ignore further
    // touches, while the speed is still easing down.
    _run.state = State::Stopped;
    DetachSteering();
}

// One speed tween at a time: a fade that starts during the ramp-up must not be fought by it.
void GameController::RampSpeed(float from, float to, Ease ease) {
    auto& tweens = engine().Tweens();
    if (_run.speedTween) tweens.Cancel(_run.speedTween);
    // Written at once, so a reader that comes before the tween's first step gets the starting
    // speed and not the previous one.
    _run.speed = from;
    _run.speedTween = tweens.Value(&gameObject(), from, to, kSpeedRampSeconds, [this](float v) { _run.speed = v; })
                          .SetEase(ease)
                          .id();
}

void GameController::DropPendingFailure() {
    if (_run.failCall) engine().Tweens().Cancel(_run.failCall);
    _run.failCall = 0;
}

void GameController::AttachSteering() {
    // Guards against a second subscription, which would steer the fish twice for one event.
    if (_pitch.connected()) return;
    _pitch = _pitchDetector->onPitchDetected.Subscribe(
        [this](const std::vector<float>& pitchList, int samples, float db) { UpdatePuffkin(pitchList, samples, db); });
    // Quick steering adds the fast readings to the settled events and does not replace them; both
    // listeners are then active.
    if (_run.steering == Steering::Quick)
        _fast = _pitchDetector->onFastPitch.Subscribe([this](const FastReading& r) { UpdatePuffkinQuick(r); });
}

void GameController::DetachSteering() {
    _pitch.Disconnect();
    _fast.Disconnect();
}

// ---- The scheduler ----

void GameController::Update() {
    if (_run.state == State::Stopped || _run.paused) return;
    // Asked anew every frame, so the level goes on by itself once the microphone is back. The
    // check precedes the countdown, which keeps the wait for the next mark from running out
    // meanwhile.
    PauseForMicrophone(_pitchDetector->microphoneLost());
    if (_run.pausedForMicrophone) return;
    WaitOnTheNextLane();
    _run.beatRemainingTime -= engine().DeltaTime();
    if (_run.beatRemainingTime > 0) return;
    Schedule();
}

// While the voice is silent the fish waits on the lane of the next gap (or bonus) ahead, so a
// phrase that starts late only has to keep it there and shrink it: the settled note would come too
// late to swim there. Never while an obstacle is beside the fish, whose blocks it would swim into.
void GameController::WaitOnTheNextLane() {
    if (!_run.silent || levelContainersCount() == 0) return;
    // Fast readings steered a moment ago: the voice is there, the settled events lag behind it.
    if (engine().Time() - _run.quickSteeredAt < kQuickHoldSeconds) return;
    const auto state = _puffkin->state();
    if (state == Puffkin::State::Piercing || state == Puffkin::State::Pierced) return;
    const Vec3 p = _puffkin->transform().position();
    const float r = _puffkin->implodedHeight() * 0.5f;  // its body keeps that size when puffed
    std::int32_t lane = -1;
    float nearest = 0;
    // One pass does two jobs: it gives up if any obstacle overlaps the fish, and otherwise finds
    // the nearest one ahead. With r = 0.5, an obstacle whose left edge is at 2 and whose width is
    // 1.5 blocks the move while the fish's x is from 1.5 to 4.
    for (const Obstacle* o : _run.obstacles) {
        const float left = o->transform().position().x;
        if (left - r <= p.x && p.x - r <= left + o->size().x) return;
        // A negative lane stands for nothing found yet, so the first obstacle ahead is taken
        // whatever its distance.
        if (left > p.x && (lane < 0 || left < nearest)) {
            lane = o->level();
            nearest = left;
        }
    }
    // The bonuses continue from the nearest obstacle found above, so a bonus wins only when it is
    // strictly closer.
    for (const Bonus* b : _run.bonuses) {
        const float x = b->transform().position().x;
        if (x > p.x && (lane < 0 || x < nearest)) {
            lane = b->level();
            nearest = x;
        }
    }
    if (lane >= 0 && lane != _puffkin->level()) _puffkin->ChangeLevel(lane, levelContainersCount());
}

void GameController::Schedule() {
    LevelSO* level = currentLevel();
    if (!level) return;
    const auto& marks = level->notation();
    for (;;) {
        if (std::size_t(_run.markIdx) >= marks.size()) {
            // The last mark is not yet the win: items still on screen can be hit or picked. The
            // wait stays run out, so Update comes back here each unpaused frame until both lists
            // are empty.
            if (!_run.obstacles.empty() || !_run.bonuses.empty()) return;
            // Stopping the level first keeps Update from getting here again, so the win is
            // announced once. Stars are stored before onWinGame, so its listeners can read the new
            // result.
            FadeOutGame();
            SaveGame();
            onWinGame();
            return;
        }
        const LevelSO::Mark& mark = marks[std::size_t(_run.markIdx)];
        // Skipping uses up a whole run of hint marks in one call. For Sound, SoundPause, Sound,
        // Obstacle it passes three marks, clears the flag at the obstacle and handles that one in
        // the same frame.
        if (_run.skipSoundHints) {
            if (mark.type == LevelSO::MarkType::Sound || mark.type == LevelSO::MarkType::SoundPause) {
                ++_run.markIdx;
                continue;
            }
            _run.skipSoundHints = false;
        }
        HandleMark(mark);
        // The index moves on only after HandleMark, which reads the current mark's lane and wait
        // through markIdx.
        ++_run.markIdx;
        return;
    }
}

void GameController::HandleMark(const LevelSO::Mark& mark) {
    // Schedule, the caller, has already returned if there is no current level, so the dereference
    // holds.
    LevelSO& level = *currentLevel();
    const float length = float(mark.length);
    switch (mark.type) {
    case LevelSO::MarkType::Obstacle:
    case LevelSO::MarkType::MovableObstacle: {
        GameObject* templ = mark.length < 2 ? _obstacleTemplate : _wideObstacleTemplate;
        if (templ) {
            GameObject& copy = engine().Instantiate(*templ);
            if (auto* obstacle = copy.GetComponent<Obstacle>()) {
                obstacle->Init(GetUpfrontLevel(), mark);
                // The listener is what takes the obstacle out of the list again; without it the
                // list would never empty and the level could not be won. The guard covers
                // obstacles that outlive the controller.
                obstacle->onObstacleDestroyed += _lifetime.Guard([this](Obstacle& o) { OnObstacleDestroyed(o); });
                _run.obstacles.push_back(obstacle);
            }
        }
        break;
    }
    case LevelSO::MarkType::Pause: break;
    case LevelSO::MarkType::Bonus: {
        if (_powerUpTemplate) {
            GameObject& copy = engine().Instantiate(*_powerUpTemplate);
            if (auto* bonus = copy.GetComponent<Bonus>()) {
                bonus->Init(GetUpfrontLevel());
                bonus->onMovableSpriteDestroyed += _lifetime.Guard([this](MovableSprite& s) { OnBonusDestroyed(s); });
                _run.bonuses.push_back(bonus);
            }
        }
        break;
    }
    case LevelSO::MarkType::Sound: {
        const float hintLength = level.soundLength() * length;
        if (_soundHintTemplate) {
            GameObject& copy = engine().Instantiate(*_soundHintTemplate);
            if (auto* hint = copy.GetComponent<SoundHint>()) {
                hint->Init(GetUpfrontLevel());
                // The calls below keep the id and not the pointer, since the marker may be
                // destroyed before either runs; FindById then finds nothing and the step is
                // skipped.
                const ObjectId hintId = copy.id();
                // Only the sounded note is transposed. The marker's lane comes from the
                // untransposed note in GetUpfrontLevel.
                const int midi = int(mark.midi) + _run.transposition;
                Piano* piano = _piano;
                Engine* eng = &engine();
                // Both calls outlive the level on purpose: a hint already announced still sounds
                // after a restart or a skip. They only need the marker and the piano to exist.
                eng->DelayedCall(
                    kHintDelaySeconds,
                    [eng, hintId, piano, midi, hintLength] {
                        if (GameObject* obj = eng->FindById(hintId))
                            if (auto* h = obj->GetComponent<SoundHint>()) h->Activate();
                        piano->PlayMidi(midi, hintLength);
                    },
                    &gameObject());
                // Counted from now, not from the first call, so the delay is added again: with a
                // sound length of 0.5 and a mark length of 2, the marker hides 1 second after it
                // was activated.
                eng->DelayedCall(
                    double(hintLength) + kHintDelaySeconds,
                    [eng, hintId] {
                        if (GameObject* obj = eng->FindById(hintId))
                            if (auto* h = obj->GetComponent<SoundHint>()) h->Hide();
                    },
                    &gameObject());
                hint->onMovableSpriteDestroyed +=
                    _lifetime.Guard([this](MovableSprite& s) { OnMovableSpriteDestroyed(s); });
                _run.movables.push_back(hint);
            }
        }
        break;
    }
    case LevelSO::MarkType::SoundPause: break;
    }
    // Before a passage of hints the travel time replaces the pause, so they are heard while
    // nothing new approaches.
    if (TakesTravelPause(level, std::size_t(_run.markIdx))) LogTravelPause();
    // Runs for every mark type, including the pauses that spawn nothing; this wait is what spaces
    // the marks.
    AddMarkWait(_run.beatRemainingTime, level, std::size_t(_run.markIdx), TravelTimeToPlayPosition());
}

std::int32_t GameController::GetUpfrontLevel() const {
    LevelSO* level = currentLevel();
    if (!level) return 0;
    const auto& marks = level->notation();
    // Past the last mark the note falls back to 0, which avoids reading outside the list.
    const std::uint32_t p = std::size_t(_run.markIdx) < marks.size() ? marks[std::size_t(_run.markIdx)].midi : 0;
    return std::int32_t(level->LaneOf(p));
}

float GameController::TravelTimeToPlayPosition() const {
    LevelSO* level = currentLevel();
    const float w = ScreenService::ScreenSizeWorld().x;
    const float x = _puffkin->playPosition().x;
    // Uses the level's nominal speed and not the current one, so the result does not shrink or
    // grow during a ramp or drop out in a pause.
    return TravelTime(w, x, level ? level->speed() : 0.0f);
}

void GameController::LogTravelPause() const {
    LevelSO* level = currentLevel();
    const float w = ScreenService::ScreenSizeWorld().x;
    const float s = level ? level->speed() : 0.0f;
    using X = RAPTPitchDetectorExtensions;
    Debug::Log("Width = " + X::FormatFloat(w) + ", Speed = " + X::FormatFloat(s) +
               ", Pause = " + X::FormatFloat(TravelTimeToPlayPosition()));
}

void GameController::SaveGame() {
    // The tutorial has no id to save under, and a practice run has skipped part of the level, so
    // neither stores stars.
    if (_run.selectedLevelIdx < 0 || !_pack || isPractice()) return;
    const std::string id = currentLevelId();
    LevelSO* level = currentLevel();
    const std::int32_t stars =
        level ? LevelStars(_puffkin->wasTouchedObstacleDuringGame(), _puffkin->bonusCounter(), level->bonusCount()) : 1;
    // The stored result can only rise: with 2 stars saved, a run worth 1 leaves the 2 in place.
    if (_saveGame->GetStarsForLevel(id) < stars) _saveGame->SetStarsForLevel(stars, id);
}

void GameController::OnPuffkinCollided() {
    // A touch after the level has ended (the avatar already piercing, or an obstacle still sliding
    // to a stop after a cancel) is not a second loss: the menus get exactly one onFailGame.
    if (_run.state != State::Running) return;
    // Must come before the delay below: it sets the state to Stopped, so a second touch during the
    // crash animation returns at the check above.
    FadeOutGame();
    _puffkin->Pierce();
    _puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, false);
    _puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, false);
    const float delay = _puffkin->pierceDuration();
    DropPendingFailure();
    // The loss is announced when the pierce animation has had its time. The id is kept so that a
    // start, cancel or quit in between can drop the call, and the callback clears it before
    // raising onFailGame, because a listener may start a new level from there.
    _run.failCall = engine().DelayedCall(delay, _lifetime.Guard([this] {
        _run.failCall = 0;
        onFailGame();
    }),
                                         &gameObject());
}

void GameController::OnObstacleDestroyed(Obstacle& obstacle) {
    auto it = std::find(_run.obstacles.begin(), _run.obstacles.end(), &obstacle);
    // A missing entry is normal after ClearGame has emptied the list.
    if (it != _run.obstacles.end()) _run.obstacles.erase(it);
}

void GameController::OnBonusDestroyed(MovableSprite& bonus) {
    auto it = std::find_if(_run.bonuses.begin(), _run.bonuses.end(),
                           [&](Bonus* b) { return static_cast<MovableSprite*>(b) == &bonus; });
    if (it != _run.bonuses.end()) _run.bonuses.erase(it);
}

void GameController::OnMovableSpriteDestroyed(MovableSprite& sprite) {
    // Hint markers are tracked apart from obstacles and bonuses, and Schedule does not look at
    // this list, so a marker still on screen does not hold up the win.
    auto it = std::find(_run.movables.begin(), _run.movables.end(), &sprite);
    if (it != _run.movables.end()) _run.movables.erase(it);
}

}  // namespace puffkin
