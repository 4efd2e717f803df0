#pragma once
// The overlay while a level runs: cancel and forward buttons during play, replay and quit after
// it, and the bonus row.
#include <cstddef>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class Button;
class GameController;
class UIBonuses;

class UIInGame : public ComponentOf<UIInGame> {
public:
    // Scene references.
    Button* _quitButton = nullptr;
    Button* _replayButton = nullptr;
    Button* _forwardButton = nullptr;
    Button* _cancelButton = nullptr;
    UIBonuses* _bonuses = nullptr;

    Button* quitButton() const { return _quitButton; }
    Button* replayButton() const { return _replayButton; }
    Button* forwardButton() const { return _forwardButton; }
    Button* cancelButton() const { return _cancelButton; }
    UIBonuses* bonuses() const { return _bonuses; }

    void Init();
    void ShowMenu();
    void HideMenu();
    void ShowBonuses();
    void HideBonuses();
    void ShowCancelButton();
    void HideCancelButton();
    void ShowForwardButton();
    void HideForwardButton();

    void OnCancelGame();
    void OnQuitGame();
    void OnReplayGame();
    void OnSkipSoundHints();

    // Hides the four buttons and the bonus row; runs once, from Start or from Init, whichever
    // comes first.
    void ApplyVisibilityDefaults();

    void Inject(Container& c) override;
    void Start() override { ApplyVisibilityDefaults(); }
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    // What the overlay has set up; a copy has nothing connected.
    struct Run {
        bool defaultsApplied = false;
        bool isInited = false;
        Connection quitClick, replayClick, cancelClick, forwardClick;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
