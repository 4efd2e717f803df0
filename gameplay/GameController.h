#pragma once
// The game controller: compiles the levels, plays the current level as a timed stream of marks
// (obstacles, bonuses, hint markers, pauses), decides win, loss and stars, and steers the Puffkin
// from the pitch events. The scheduler half lives in GameController.cpp, the steering half in
// GameControllerSteering.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/PackSO.h"
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/engine/Tween.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Lifetime.h"
#include "platform/system/Math.h"

namespace puffkin {

class GameObject;
class Obstacle;
class Bonus;
class MovableSprite;
class SoundHint;
class Puffkin;
class Piano;
class MicrophonePitchDetector;
class SaveGame;
struct FastReading;

class GameController : public ComponentOf<GameController> {
public:
    enum class State : std::int32_t { Stopped = 0, Running = 1 };

    // Scene settings (set by whoever builds the scene; never changed while running).
    std::shared_ptr<LevelSO> _tutorial;
    std::shared_ptr<PackSO> _pack;
    GameObject* _obstacleTemplate = nullptr;      // template holding an Obstacle, marks of length 1
    GameObject* _wideObstacleTemplate = nullptr;  // template holding an Obstacle, length 2 or more
    float _relativeHoleSize = 0.11f;              // fraction of the visible world height
    float _relativeVerticalPadding = 0.06f;       // fraction of the visible world height
    GameObject* _powerUpTemplate = nullptr;       // template holding a Bonus
    GameObject* _soundHintTemplate = nullptr;     // template holding a SoundHint

    // Notifications to the menus; raised synchronously. A copy has no listeners.
    FreshOnCopy<Event<>> onCancelGame;
    FreshOnCopy<Event<>> onRestartGame;
    FreshOnCopy<Event<>> onWinGame;
    FreshOnCopy<Event<>> onFailGame;
    FreshOnCopy<Event<>> onQuitGame;
    // Raised when a level (or a practice part of one) has just started.
    FreshOnCopy<Event<>> onStartGame;

    GameController() = default;
    ~GameController() override;

    // Component lifecycle.
    void Inject(Container& container) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Read every frame by the scrolling objects, the avatar and the screens.
    float speed() const { return _run.pausedForMicrophone || _run.paused ? 0.0f : _run.speed; }
    // While the microphone is lost nothing scrolls and nothing is scheduled: the level waits.
    bool pausedForMicrophone() const { return _run.pausedForMicrophone; }
    // The player's pause (the window hidden, the back gesture): as above, and the voice does not
    // steer, so a quiet player's fish cannot puff up into a block that stands still.
    bool isPaused() const { return _run.paused; }
    bool isCurrentLevelTutorial() const { return _run.selectedLevelIdx < 0; }
    // Number of lanes of the current level (not the number of songs).
    std::int32_t levelContainersCount() const;
    // The tutorial when the selected index is negative, otherwise the song's level of the selected
    // difficulty; null only when the scene holds no such level.
    LevelSO* currentLevel() const;
    float holeSize() const { return _run.holeSize; }
    const std::vector<std::shared_ptr<LevelContainerSO>>& levelContainers() const;
    // From the screen size at the moment of reading.
    float verticalPadding() const;
    // x = top of the lane area, y = its bottom.
    Vec2 verticalPlayBounds() const { return _run.verticalBounds; }
    bool isRunning() const { return _run.state == State::Running; }
    std::string currentLevelName() const;
    // The song-and-difficulty id stars are saved under; empty for the tutorial.
    std::string currentLevelId() const;
    // A practice run starts part-way through the level and saves no stars.
    bool isPractice() const { return _run.practiceFrom > 0; }

    State state() const { return _run.state; }
    std::int32_t transposition() const { return _run.transposition; }
    std::int32_t selectedLevelIdx() const { return _run.selectedLevelIdx; }
    LevelContainerSO::Difficulty selectedDifficulty() const { return _run.selectedDifficulty; }
    std::int32_t nextMarkIndex() const { return _run.markIdx; }
    float beatRemainingTime() const { return _run.beatRemainingTime; }
    const std::vector<Obstacle*>& obstacles() const { return _run.obstacles; }
    const std::vector<Bonus*>& bonuses() const { return _run.bonuses; }
    const std::vector<MovableSprite*>& movables() const { return _run.movables; }
    const std::deque<std::int32_t>& lastTones() const { return _run.lastTones; }
    bool skipSoundHintsSet() const { return _run.skipSoundHints; }
    Puffkin* puffkin() const { return _puffkin; }

    // Called from the menus and the in-game buttons.
    void PlayLevel(std::int32_t levelIdx, LevelContainerSO::Difficulty difficulty);
    void PlayTutorial();
    void RestartGame();
    void CancelGame();
    void QuitGame();
    void SkipSoundHints();
    // Only a running level pauses; going on eases the speed back in, as at a level's start.
    void Pause();
    void Resume();
    // The current level again from the phrase holding its obstacle number `obstacle` (1-based),
    // after the piano has played that phrase's notes, as a practice run. The mark index it starts
    // at; 0 when the phrase is the level's first, which makes it a full run.
    std::int32_t PracticeStartForObstacle(int obstacle) const;
    void PlayPractice(std::int32_t fromMark);

    // The gap the steering aims at: the obstacle the avatar is in, else a bonus nearer than the
    // next obstacle, else the next obstacle; -1 when nothing is ahead.
    std::int32_t TargetLane() const;

    // Voice steering: the listener of the pitch event while a level runs (samples is unused).
    void UpdatePuffkin(const std::vector<float>& pitchList, int samples, float db);
    // Quick steering: the fish starts towards the lane of a confident fast reading; the settled
    // events take over again once the fast readings have been unsure for kQuickHoldSeconds.
    // Steady steering listens to the settled events only.
    enum class Steering : std::int32_t { Steady = 0, Quick = 1 };
    Steering steering() const { return _run.steering; }
    void SetSteering(Steering steering);  // kept in the progress store
    void UpdatePuffkinQuick(const FastReading& reading);
    static constexpr float kQuickHoldSeconds = 0.5f;  // longer than the tracker takes to settle
    // The notes are those of the last confident readings since a silence (the newest
    // kQuickAgreeing of them in a row, up to
    // kQuickReadings: 180 ms, as many frames as a settled event carries), chosen from as the
    // settled frames are: one reading on the target gap's note is enough, so vibrato and a voice
    // a little off do not flick the fish away.
    // When none of them is on the target gap's lane (or nothing is ahead), the most frequent
    // note of only the newest kQuickRecent (45 ms) is taken, which follows a change sooner.
    static constexpr int kQuickAgreeing = 2;
    static constexpr int kQuickReadings = 12;
    static constexpr int kQuickRecent = 3;
    // The lane the player is expected to sing now: the fixed gap being passed, else the next gap
    // ahead (for a movable gap being passed, the one after it); -1 when none.
    std::int32_t ExpectedLane() const;
    // A voice number an octave (plus or minus a semitone) from the expected lane's note that does
    // not name a lane of the level exactly is taken as that note: the tracker's octave errors at a
    // note's start must not send the fish an octave away.
    int GuardOctave(int voiceMidi, std::int32_t expectedLane) const;
    void CalcTransposition();
    void ResetTransposition();
    // -1 for an empty list or when no frame is voiced; otherwise a song number.
    std::int32_t GetBestMidiFromPitchList(const std::vector<float>& pitchList);
    std::int32_t GetBestMidiFromMidiList(const std::vector<int>& midiList);
    std::int32_t TryToFindMidiInMidiListForSlot(std::int32_t slot, const std::vector<int>& midiList);
    std::int32_t MidiToSlot(std::int32_t bestMidi) const;
    bool GetNearestObstacle(Obstacle*& nearestObstacle, float& nearestDistance) const;
    Obstacle* GetNextObstacleAfterObstacle(const Obstacle* nearestObstacle) const;
    Bonus* GetNearestBonus(float distanceToBeat) const;
    bool SwimSnapped(std::int32_t bestMidi, std::int32_t levelSlotIdx, bool sparksPossible);
    void FreeSwim(std::int32_t bestMidi);
    void DetectAnomalie(std::int32_t& bestMidi, std::int32_t obstacleLevelIdx);

    // The travel time from the right screen edge to the avatar at the level's nominal speed.
    float TravelTimeToPlayPosition() const;

private:
    void StartGame();
    void ClearGame();
    void FadeOutGame();
    void SaveGame();  // the star rule
    void LogTravelPause() const;
    std::int32_t GetUpfrontLevel() const;
    void OnPuffkinCollided();
    void OnObstacleDestroyed(Obstacle& obstacle);
    void OnBonusDestroyed(MovableSprite& bonus);
    void OnMovableSpriteDestroyed(MovableSprite& sprite);
    void Schedule();
    void WaitOnTheNextLane();
    // Whether a voiced entry of the list lies in the lane's range.
    bool NamesLane(const std::vector<int>& midiList, std::int32_t lane) const;
    // Whether a voiced entry is exactly some lane's note.
    bool NamesALaneNote(const std::vector<int>& midiList) const;
    // Whether every voiced entry lies an octave or two (give or take a semitone) off the lane's note.
    bool OctavesOffLane(const std::vector<int>& midiList, std::int32_t lane) const;
    void HandleMark(const LevelSO::Mark& mark);
    void AttachSteering();
    std::int32_t SteerWith(const std::vector<int>& m, bool settled);
    void DetachSteering();
    void EnableMicrophone();
    void RampSpeed(float from, float to, Ease ease);
    void PauseForMicrophone(bool paused);
    void DropPendingFailure();

    // Services, from the injection container; the scene always has them.
    Puffkin* _puffkin = nullptr;
    MicrophonePitchDetector* _pitchDetector = nullptr;
    class SaveGame* _saveGame = nullptr;
    Piano* _piano = nullptr;

    struct Run {
        Run() {
            obstacles.reserve(kListCapacity);
            bonuses.reserve(kListCapacity);
            movables.reserve(kListCapacity);
        }
        static constexpr std::size_t kListCapacity = 10;
        float beatRemainingTime = 0;
        std::int32_t markIdx = 0;
        State state = State::Stopped;
        std::vector<Obstacle*> obstacles;
        std::vector<Bonus*> bonuses;
        std::vector<MovableSprite*> movables;
        float speed = 0;
        std::int32_t selectedLevelIdx = -1;
        LevelContainerSO::Difficulty selectedDifficulty = LevelContainerSO::Difficulty::Normal;
        float holeSize = 0;
        std::int32_t transposition = 0;
        Vec2 verticalBounds{0, 0};
        std::deque<std::int32_t> lastTones;
        // Whether the last pitch event carried a voiced frame: a new onset is trusted only once it holds.
        bool voiced = true;
        // Whether the last pitch event was silence: the fish then waits on the next gap's lane.
        bool silent = true;
        // A phrase has begun and no event has yet carried a sure reading of it.
        bool entering = true;
        bool skipSoundHints = false;
        Steering steering = Steering::Steady;
        int quickNote = -1;                             // voice number the last confident fast readings named
        std::array<float, kQuickReadings> quickMidi{};  // the last confident readings, fractional voice MIDI
        int quickAgreeing = 0;                          // confident readings since the last silence
        int quickStreak = 0;                            // of them in a row
        double quickSteeredAt = -1e9;                   // engine time of the last quick move
        std::vector<int> quickList = std::vector<int>(std::size_t(kQuickReadings), 0);
        std::vector<int> quickRecent = std::vector<int>(std::size_t(kQuickRecent), 0);
        bool pausedForMicrophone = false;
        bool paused = false;
        std::int32_t practiceFrom = 0;
        std::uint64_t speedTween = 0;
        std::uint64_t failCall = 0;  // the loss announced after the crash animation
    };
    FreshOnCopy<Run> _run;
    // Fresh on copy by their own rules.
    Connection _pitch;
    Connection _fast;
    Connection _collided;
    // Ends on destruction; delayed calls and item listeners do nothing after it.
    Lifetime _lifetime;
};

}  // namespace puffkin
