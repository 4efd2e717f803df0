#pragma once
// The game controller: compiles the levels, plays the current level as a timed stream of marks
// (obstacles, bonuses, hint markers, pauses), decides win, loss and stars, and steers the Puffkin
// from the pitch events. The scheduler half lives in GameController.cpp, the steering half in
// GameControllerSteering.cpp.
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
    float speed() const { return _run.pausedForMicrophone ? 0.0f : _run.speed; }
    // While the microphone is lost nothing scrolls and nothing is scheduled: the level waits.
    bool pausedForMicrophone() const { return _run.pausedForMicrophone; }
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
    void HandleMark(const LevelSO::Mark& mark);
    void AttachSteering();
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
        bool skipSoundHints = false;
        bool pausedForMicrophone = false;
        std::int32_t practiceFrom = 0;
        std::uint64_t speedTween = 0;
        std::uint64_t failCall = 0;  // the loss announced after the crash animation
    };
    FreshOnCopy<Run> _run;
    // Fresh on copy by their own rules.
    Connection _pitch;
    Connection _collided;
    // Ends on destruction; delayed calls and item listeners do nothing after it.
    Lifetime _lifetime;
};

}  // namespace puffkin
