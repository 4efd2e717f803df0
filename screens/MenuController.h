#pragma once
// The screen flow: the intro in which the title logo assembles around the avatar, the play button,
// the two first-start questions, the menu (logo side and level table), the calibration screen, a
// running level and the way back. It owns no widgets: it drives the screen controller and its
// children, the game controller, the avatar and the saved progress. The flow is carried by which
// widgets are shown and by the pending completion actions.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "levels/LevelContainerSO.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Lifetime.h"

namespace puffkin {

class AudioSource;
class GameController;
class Puffkin;
class SaveGame;
class UIController;

class MenuController : public ComponentOf<MenuController> {
public:
    using Difficulty = LevelContainerSO::Difficulty;

    // Scene references.
    AudioSource* _audioSource = nullptr;
    std::vector<ClipPtr> _hit;  // at least one clip
    ClipPtr _explode;

    // Button and event handlers.
    void OnPlayButton();
    void OnLevelSelected(int levelIdx, Difficulty difficulty);
    void OnTutorialButton();
    void OnCalibrationButton();
    void OnWinGame();
    void OnFailGame();
    void OnCancelGame();
    void OnReplayLevel();
    void OnExitLevel();

    // The steps of the flow.
    void Init();
    void PlayIntro();
    void TransitFromIntro();
    void TransitToGame();
    // As TransitToGame, after a question when no microphone records.
    void TransitToGameOrAsk();
    void TransitFromGame();
    void TransitToCalibration();
    void HideLogoSide();
    void ShowLogoSide();
    void ShowMenuButtons(float withAdditionalDelay);
    void HideMenuButtons();
    void Shake();
    void PlayHitSound();
    void PlayExplodeSound();

    int selectedLevelIdx() const { return _run.selectedLevelIdx; }
    Difficulty selectedDifficulty() const { return _run.selectedDifficulty; }
    int hitIdx() const { return _run.hitIdx; }
    bool isLogoTooBig() const { return _run.isLogoTooBig; }
    // A transition that ends in a level or the calibration is under way; the buttons that would
    // start another one are ignored until it has landed.
    bool isTransitionPending() const { return _run.transitionPending; }

    // Component
    void Inject(Container& container) override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void AcceptCalibration();
    void DeclineCalibration();
    void TutorialQuestion();
    void AcceptTutorial();
    void DeclineTutorial();
    void ResetPuffkinForMenu();
    void Detach();
    // The action, run only while this controller still exists: tweens of other objects and the
    // widgets' completion actions may outlive it.
    std::function<void()> Safe(std::function<void()> action) const;

    AudioSource* audioSource() const { return _audioSource; }

    UIController* _uiController = nullptr;
    GameController* _gameController = nullptr;
    Puffkin* _puffkin = nullptr;
    SaveGame* _saveGame = nullptr;

    // Where the flow is; a copy starts before the intro.
    struct Run {
        int selectedLevelIdx = -1;
        Difficulty selectedDifficulty = Difficulty::Kids;
        int hitIdx = 0;
        bool isLogoTooBig = false;
        bool leftTitle = false;
        bool transitionPending = false;
        bool attached = false;
    };
    FreshOnCopy<Run> _run;

    // Attached at start-up; they end when the controller goes.
    Connection _playClick, _calibrationClick, _tutorialClick, _levelSelected;
    Connection _cancelGame, _restartGame, _winGame, _failGame, _quitGame;
    Lifetime _lifetime;
};

}  // namespace puffkin
