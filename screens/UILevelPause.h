#pragma once
// A level that waits while the player is away: when the window is hidden or loses the focus (a
// browser tab in the background, a locked phone, a call) the running level pauses and a panel
// says "Tap to go on"; a tap anywhere (or Enter) goes on. The system's back gesture during a
// level pauses it too and asks before leaving it for the menu.
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Lifetime.h"

namespace puffkin {

class Button;
class Engine;
class GameController;
class GameObject;
class UIController;
class UIInGame;

class UILevelPause : public ComponentOf<UILevelPause> {
public:
    // Scene references.
    GameObject* _panel = nullptr;   // the dimmed screen with its two lines, inactive when hidden
    Button* _goOnButton = nullptr;  // covers the whole screen
    UIInGame* _inGame = nullptr;    // its forward button goes with the level left

    bool isShown() const;
    // The back gesture's question is waiting for an answer.
    bool isAskingToLeave() const { return _run.askingToLeave; }

    // The two ways in, as the backend reports them.
    void OnFocusLost();
    void OnBack();
    void GoOn();

    void Inject(Container& c) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;
    UIController* _uiController = nullptr;

    struct Run {
        Connection focusLost, back, goOn;
        bool askingToLeave = false;
    };
    FreshOnCopy<Run> _run;
    Lifetime _lifetime;
};

// The panel above everything but the question, with its component, under parent.
UILevelPause& BuildLevelPause(Engine& engine, GameObject* parent);

}  // namespace puffkin
