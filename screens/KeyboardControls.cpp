/*
 * Turns key presses into clicks on the buttons that mouse players use, and places the ring that
 * shows which button Enter would press. No one announces a change of screen to this class, so both
 * entry points, OnKey and Update, begin with FollowScreen, which compares what screen() reads from
 * the widgets with the last screen seen and resets the focus when they differ. OnKey then hands
 * the key to the handler of that screen. The handlers share the focus kept in _run, and
 * FocusedButton turns that focus into a button, for the press as well as for the ring.
 */
#include "screens/KeyboardControls.h"
#include "screens/SongImport.h"

#include <algorithm>

#include "gameplay/GameController.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Widgets.h"
#include "screens/MenuController.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILevelPause.h"
#include "screens/UILevelsTable.h"
#include "screens/UIQuestion.h"
#include "screens/UIRunResult.h"
#include "screens/UISuccess.h"

namespace puffkin {

// ---- FocusRing ------------------------------------------------------------------------------------

Rect FocusRing::bounds() const {
    // The ring lies wholly outside the target: first the gap, then the bar. With the default 0.08
    // and 0.07 a target of 2 by 1 gets bounds of 2.3 by 1.3.
    const float m = margin + thickness;
    return {target.xMin - m, target.yMin - m, target.xMax + m, target.yMax + m};
}

void FocusRing::Draw(DrawList& out, std::size_t& count) const {
    if (!visible || target.width() <= 0 || target.height() <= 0) return;
    // r is the inner edge of the ring. The horizontal bars are one thickness longer at each end
    // and fill the corners, while the vertical ones keep the height of r, so no two bars overlap
    // and a translucent colour stays even.
    const Rect r{target.xMin - margin, target.yMin - margin, target.xMax + margin, target.yMax + margin};
    const float t = thickness;
    const Color c = DrawColor();
    // Four bars: bottom, top, left, right.
    const float bars[4][4] = {
        {r.center().x, r.yMin - t / 2, r.width() + 2 * t, t},
        {r.center().x, r.yMax + t / 2, r.width() + 2 * t, t},
        {r.xMin - t / 2, r.center().y, t, r.height()},
        {r.xMax + t / 2, r.center().y, t, r.height()},
    };
    for (const auto& b : bars) {
        DrawItem& d = NextItem(out, count);
        d.kind = DrawItem::Kind::Rect;
        d.x = b[0];
        d.y = b[1];
        d.width = b[2];
        d.height = b[3];
        d.rotation = 0;
        d.flipX = false;
        d.color = c;
        // Image, text, tiling and alignment are reset along with the geometry, so a bar does not
        // depend on what the item held before.
        d.image.clear();
        d.text.clear();
        d.tileWidth = d.tileHeight = 0;
        d.align = 0;
        d.screenSpace = true;
    }
}

// ---- KeyboardControls -------------------------------------------------------------------------

namespace {
// Null counts as not showing, so screen() can ask about a banner the scene does not have.
bool Active(const Component* c) { return c && c->gameObject().activeInHierarchy(); }
}  // namespace

bool KeyboardControls::Usable(const Button* b) { return b && b->interactable && b->gameObject().activeInHierarchy(); }

// References set by the scene builder are kept. The ring is not requested here and must be set
// before the first Update, which uses it unchecked; _pause and _songImport may stay null.
void KeyboardControls::Inject(Container& c) {
    if (!_uiController) c.Require(_uiController, *this);
    if (!_menuController) c.Require(_menuController, *this);
    if (!_gameController) c.Require(_gameController, *this);
}

void KeyboardControls::OnEnable() {
    // Enabling twice must not subscribe twice, or one key press would be handled two times.
    if (!_run.keyDown.connected()) _run.keyDown = engine().onKeyDown.Subscribe([this](Key k) { OnKey(k); });
}

// The subscribed lambda holds a bare this, so it has to go when the component is disabled. The
// focus in _run is left as it is.
void KeyboardControls::OnDisable() { _run.keyDown.Disconnect(); }

void KeyboardControls::RemapReferences(const CloneMap& map) {
    map.Remap(_uiController);
    map.Remap(_menuController);
    map.Remap(_ring);
    map.Remap(_pause);
    map.Remap(_songImport);
}

UILevelsTable* KeyboardControls::table() const { return _uiController->levelTable(); }

// The first match wins, so the order is a priority: an open question or calibration takes the keys
// from whatever lies behind it. A state between two screens matches nothing and gives None, on
// which keys do nothing.
KeyboardControls::Screen KeyboardControls::screen() const {
    const UIController* ui = _uiController;
    if (const UIQuestion* q = ui->question(); q && q->isWaitingForAnswer()) return Screen::Question;
    if (const UICalibration* c = ui->calibration(); c && c->isOpen()) return Screen::Calibration;
    const bool banner = Active(ui->successText()) || Active(ui->failText()) || Active(ui->cancelText());
    const UIInGame* inGame = ui->inGame();
    // A banner alone is not enough: until replay or quit can be pressed, the later tests decide.
    if (banner && inGame && (Usable(inGame->replayButton()) || Usable(inGame->quitButton()))) return Screen::LevelOver;
    if (_pause && _pause->isShown()) return Screen::Paused;
    if (_gameController->isRunning()) return Screen::Playing;
    if (Usable(ui->playButton())) return Screen::Title;
    const UILevelsTable* t = table();
    // The pending flag matters as well as the resting table: MenuController sets it as soon as a
    // level or the calibration is chosen, so a second Enter cannot act on a menu that is about to
    // leave.
    if (t && t->isAtRest() && !_menuController->isTransitionPending()) return Screen::Menu;
    return Screen::None;
}

int KeyboardControls::MenuButtonCount() const {
    // MenuButton skips hidden buttons, so the indices have no gaps and the first null ends the
    // count. The limit of 3 matches the candidates listed there.
    int n = 0;
    while (n < 3 && MenuButton(n)) ++n;
    return n;
}

// The index counts usable buttons, not fixed places: with the tutorial button hidden, 1 is the
// exit button. An index that is negative or too large gives null.
Button* KeyboardControls::MenuButton(int index) const {
    // The buttons that are shown, in their order on the screen.
    int k = 0;
    for (UIButtonTransparencyController* b :
         {_uiController->calibrationButton(), _uiController->tutorialButton(), _uiController->exitButton()}) {
        if (!b || !Usable(b->button())) continue;
        if (k == index) return b->button();
        ++k;
    }
    return nullptr;
}

// Null when the focused row offers no usable button for the difficulty; OnMenuKey then opens the
// row instead of pressing.
Button* KeyboardControls::TableButton() const {
    const UILevelsTable* t = table();
    if (!t) return nullptr;
    Button* b = t->DifficultyButton(_run.row, _run.difficulty);
    return Usable(b) ? b : nullptr;
}

Button* KeyboardControls::FocusedButton() const {
    const UIController* ui = _uiController;
    // Falls back to whichever button is usable, the primary one first. While the calibration
    // measures, choice 0 means OK, which is not usable yet, so cancel is returned.
    auto pick = [this](Button* primary, Button* other) {
        Button* chosen = _run.choice == 0 ? primary : other;
        if (Usable(chosen)) return chosen;
        return Usable(primary) ? primary : (Usable(other) ? other : nullptr);
    };
    switch (screen()) {
    case Screen::Title: return ui->playButton();
    case Screen::Question: return pick(ui->question()->_okButton, ui->question()->_cancelButton);
    case Screen::Calibration:
        // One of the two shows at a time: cancel while measuring, OK when done.
        return pick(ui->calibration()->_okButton, ui->calibration()->_cancelButton);
    case Screen::LevelOver: {
        // Not null here: screen() answers LevelOver only with an in-game widget present.
        const UIInGame* g = ui->inGame();
        // After a win the way on is the menu; after a loss or a cancel, another try.
        const bool won = Active(ui->successText());
        // A loss may also offer to practise the lost phrase, as a third choice.
        if (!won && _run.choice == 2 && Usable(PracticeButton())) return PracticeButton();
        // Choice 2 can outlive the practice button; it then counts as the second choice, since
        // pick tests only for 0.
        return won ? pick(g->quitButton(), g->replayButton()) : pick(g->replayButton(), g->quitButton());
    }
    case Screen::Menu:
        // The buttons may become fewer while one has the focus, so the index is cut to the last
        // one. With none left it becomes -1, for which MenuButton returns null.
        if (_run.menuFocus == MenuFocus::MenuButton)
            return MenuButton(std::min(_run.menuButton, MenuButtonCount() - 1));
        return TableButton();
    case Screen::Paused: return _pause->_goOnButton;
    case Screen::Playing:
    case Screen::None: return nullptr;
    }
    return nullptr;
}

// A short None between two visits counts as a change too, so coming back starts afresh. Row and
// difficulty are not reset, and the menu reopens on the song last focused.
void KeyboardControls::FollowScreen() {
    const Screen now = screen();
    if (now == _run.lastScreen) return;
    // Each screen starts on its primary button.
    if (now != Screen::None) {
        _run.choice = 0;
        if (now == Screen::Menu) {
            _run.menuFocus = MenuFocus::Table;
            _run.menuButton = 0;
        }
    }
    // Arriving on a real screen hides the ring until the next key. On None the flag may stay set
    // without effect, because FocusedButton returns null there.
    if (now != Screen::None || _run.lastScreen == Screen::Playing) _run.ringShown = false;
    _run.lastScreen = now;
}

// The screen may have changed since the last Update, for example through a click, so it is read
// again before the key is given to a handler.
void KeyboardControls::OnKey(Key key) {
    FollowScreen();
    switch (_run.lastScreen) {
    case Screen::Title: OnTitleKey(key); break;
    case Screen::Question: OnQuestionKey(key); break;
    case Screen::Calibration: OnCalibrationKey(key); break;
    case Screen::Menu: OnMenuKey(key); break;
    case Screen::Playing: OnPlayingKey(key); break;
    case Screen::Paused: OnPausedKey(key); break;
    case Screen::LevelOver: OnLevelOverKey(key); break;
    case Screen::None: break;
    }
}

namespace {
bool IsPress(Key k) { return k == Key::Enter || k == Key::Space; }
bool IsSideways(Key k) { return k == Key::Left || k == Key::Right || k == Key::Up || k == Key::Down || k == Key::Tab; }
void Press(Button* b) {
    if (b) b->Click();
}
}  // namespace

// Cancel() runs as part of the condition: when it returns true, Escape is used up and the question
// about leaving is not asked.
void KeyboardControls::OnTitleKey(Key key) {
    if (IsPress(key)) Press(FocusedButton());
    else if (key == Key::Escape && !(_songImport && _songImport->Cancel()) && engine().backend().CanQuit())
        _uiController->AskToQuit();
}

void KeyboardControls::OnQuestionKey(Key key) {
    UIQuestion* q = _uiController->question();
    if (IsPress(key)) {
        Press(FocusedButton());
    } else if (key == Key::Escape) {
        Press(q->_cancelButton);
    } else if (IsSideways(key)) {
        // Flips between 0 and 1. This relies on FollowScreen having reset the choice, since a 2
        // left from the level-over screen would become -1.
        _run.choice = 1 - _run.choice;
        _run.ringShown = true;
    }
}

void KeyboardControls::OnCalibrationKey(Key key) {
    UICalibration* c = _uiController->calibration();
    if (IsPress(key)) {
        _run.ringShown = true;
        Press(FocusedButton());
    } else if (key == Key::Escape) {
        // Leaving: cancel while measuring, close once the range is saved.
        Press(Usable(c->_cancelButton) ? c->_cancelButton : c->_okButton);
    } else if (IsSideways(key)) {
        // With one button showing at a time there is nowhere to move, so an arrow key just brings
        // up the ring.
        _run.ringShown = true;
    }
}

void KeyboardControls::OnPlayingKey(Key key) {
    if (key != Key::Escape || !_uiController->inGame()) return;
    // The tutorial started from the first-start question has no cancel button: nothing to do.
    Button* cancel = _uiController->inGame()->cancelButton();
    if (Usable(cancel)) cancel->Click();
}

void KeyboardControls::OnPausedKey(Key key) {
    if (IsPress(key)) {
        Press(FocusedButton());
    } else if (key == Key::Escape) {
        // As while playing: the way back cancels the level, which takes the panel with it.
        Button* cancel = _uiController->inGame() ? _uiController->inGame()->cancelButton() : nullptr;
        if (Usable(cancel)) cancel->Click();
    }
}

void KeyboardControls::OnLevelOverKey(Key key) {
    UIInGame* g = _uiController->inGame();
    if (IsPress(key)) {
        Press(FocusedButton());
    } else if (key == Key::Escape) {
        Press(Usable(g->quitButton()) ? g->quitButton() : nullptr);
    } else if (IsSideways(key)) {
        const int choices = Usable(PracticeButton()) ? 3 : 2;
        const bool back = key == Key::Left || key == Key::Up;
        // Wraps at both ends without a negative remainder: of three choices, back from 0 gives (0
        // + 2) % 3 = 2. Of two, both directions add 1 and simply swap.
        _run.choice = (_run.choice + (back ? choices - 1 : 1)) % choices;
        _run.ringShown = true;
    }
}

// The button is returned even while hidden, so callers test it with Usable.
Button* KeyboardControls::PracticeButton() const {
    const UIRunResult* r = _uiController->_runResult;
    return r ? r->_practiceButton : nullptr;
}

// The first arrow key of a menu visit opens the row the focus is on; later ones move the focus.
void KeyboardControls::MoveRow(int step) {
    UILevelsTable* t = table();
    if (!t) return;
    const int rows = int(t->levelsData().size());
    // An empty table would give std::clamp an upper bound of -1 below its lower bound of 0, which
    // is undefined.
    if (rows == 0) return;
    if (_run.ringShown) _run.row = std::clamp(_run.row + step, 0, rows - 1);
    t->FocusRow(_run.row);
}

// Stops at the ends, like MoveRow, and a first key likewise leaves the value alone. The row is
// opened only when it has no button to focus.
void KeyboardControls::MoveDifficulty(int step) {
    if (_run.ringShown) _run.difficulty = Difficulty(std::clamp(int(_run.difficulty) + step, 0, 2));
    UILevelsTable* t = table();
    if (t && !t->DifficultyButton(_run.row, _run.difficulty)) t->FocusRow(_run.row);
}

// Escape and Tab work wherever the focus is; the remaining keys mean one thing on the menu buttons
// and another in the table.
void KeyboardControls::OnMenuKey(Key key) {
    if (key == Key::Escape) {
        // An import under way is cancelled first; a browser page has nothing to quit.
        if (!(_songImport && _songImport->Cancel()) && engine().backend().CanQuit()) _uiController->AskToQuit();
        return;
    }
    if (key == Key::Tab) {
        // Table -> each menu button -> table.
        const int n = MenuButtonCount();
        if (_run.menuFocus == MenuFocus::Table && n > 0) {
            _run.menuFocus = MenuFocus::MenuButton;
            _run.menuButton = 0;
        } else if (_run.menuFocus == MenuFocus::MenuButton && _run.menuButton + 1 < n) {
            ++_run.menuButton;
        } else {
            _run.menuFocus = MenuFocus::Table;
            if (UILevelsTable* t = table()) t->FocusRow(_run.row);
        }
        _run.ringShown = true;
        return;
    }
    if (_run.menuFocus == MenuFocus::MenuButton) {
        const int n = MenuButtonCount();
        // Up and Down stop at the ends. Left has no place to go from here and just shows the ring.
        if (key == Key::Up) _run.menuButton = std::max(0, _run.menuButton - 1);
        else if (key == Key::Down) _run.menuButton = std::min(n - 1, _run.menuButton + 1);
        else if (key == Key::Right) {
            _run.menuFocus = MenuFocus::Table;
            if (UILevelsTable* t = table()) t->FocusRow(_run.row);
        } else if (IsPress(key)) Press(FocusedButton());
        _run.ringShown = true;
        return;
    }
    switch (key) {
    case Key::Up: MoveRow(-1); break;
    case Key::Down: MoveRow(1); break;
    case Key::Left:
        // Left from Kids leaves the table for the menu buttons, and Right leads back.
        if (_run.ringShown && _run.difficulty == Difficulty::Kids && MenuButtonCount() > 0) {
            _run.menuFocus = MenuFocus::MenuButton;
            _run.menuButton = 0;
        } else {
            MoveDifficulty(-1);
        }
        break;
    case Key::Right: MoveDifficulty(1); break;
    case Key::Enter:
    case Key::Space:
        if (Button* b = TableButton()) {
            b->Click();
        } else if (UILevelsTable* t = table()) {
            t->FocusRow(_run.row);  // the row opens; the next press starts the level
        }
        break;
    default: return;
    }
    // Set after the move, because MoveRow and MoveDifficulty read the old value to tell a first
    // arrow key from later ones. Keys without a meaning here have returned already.
    _run.ringShown = true;
}

void KeyboardControls::Update() {
    FollowScreen();
    Button* b = _run.ringShown ? FocusedButton() : nullptr;
    _ring->visible = b != nullptr;
    // Read anew on each update, so the ring keeps up with a button that moves.
    if (b) _ring->target = b->HitRect();
}

}  // namespace puffkin
