#pragma once
// Keys for a desktop player. Enter or Space presses the focused button of what is showing (the
// primary one until an arrow key moves the focus), Escape takes the way back (the negative answer
// of a question, cancelling the calibration or a running level, the menu after a level, and on
// the title or the menu the question whether to leave the game, where the platform lets a program
// end itself); on a paused level Enter or Space goes on, and in the menu the arrow keys
// move through the level table: up and down through the songs, left and right through the
// difficulties; Enter starts the level. Tab moves the focus between the table and the menu
// buttons. A ring around the focused button shows where Enter goes; it appears once a key has
// been used, so mouse and touch players never see it.
#include <cstddef>
#include <cstdint>

#include "levels/LevelContainerSO.h"
#include "platform/engine/Container.h"
#include "platform/engine/Input.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class GameController;
class MenuController;
class UIController;
class UILevelsTable;
class UILevelPause;

// A thin frame drawn around a rectangle (world units).
class FocusRing : public ComponentOf<FocusRing, Renderer> {
public:
    Rect target{0, 0, 0, 0};
    float thickness = 0.07f;
    float margin = 0.08f;
    bool visible = false;

    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;
};

class SongImport;

class KeyboardControls : public ComponentOf<KeyboardControls> {
public:
    using Difficulty = LevelContainerSO::Difficulty;

    // What the keys act on, as the player sees it.
    enum class Screen { None, Title, Question, Calibration, Menu, Playing, Paused, LevelOver };
    // Where the focus is in the menu.
    enum class MenuFocus { Table, MenuButton };

    // Scene references; the services come from the container when the scene builder left them unset.
    UIController* _uiController = nullptr;
    MenuController* _menuController = nullptr;
    GameController* _gameController = nullptr;
    FocusRing* _ring = nullptr;
    UILevelPause* _pause = nullptr;     // optional: the panel of a paused level
    SongImport* _songImport = nullptr;  // Escape cancels its import first; may stay null

    void OnKey(Key key);
    Screen screen() const;
    // The button Enter or Space would press now, or null.
    Button* FocusedButton() const;
    int focusedRow() const { return _run.row; }
    Difficulty focusedDifficulty() const { return _run.difficulty; }
    MenuFocus menuFocus() const { return _run.menuFocus; }
    // A key has moved or used the focus since the screen last changed.
    bool ringShown() const { return _run.ringShown; }

    void Inject(Container& c) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void OnTitleKey(Key key);
    void OnQuestionKey(Key key);
    void OnCalibrationKey(Key key);
    void OnMenuKey(Key key);
    void OnPlayingKey(Key key);
    void OnPausedKey(Key key);
    void OnLevelOverKey(Key key);
    void MoveRow(int step);
    void MoveDifficulty(int step);
    void FollowScreen();
    UILevelsTable* table() const;
    Button* TableButton() const;
    Button* PracticeButton() const;       // after a loss, when it offers a practice
    Button* MenuButton(int index) const;  // 0 calibration, 1 tutorial, 2 exit (when shown)
    int MenuButtonCount() const;
    static bool Usable(const Button* b);

    // What the keys act on now; a copy starts on no screen.
    struct Run {
        Connection keyDown;
        Screen lastScreen = Screen::None;
        int row = 0;
        Difficulty difficulty = Difficulty::Kids;
        MenuFocus menuFocus = MenuFocus::Table;
        int menuButton = 0;
        int choice = 0;  // question, calibration and level-over buttons: 0 the primary one (2: practice)
        bool ringShown = false;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
