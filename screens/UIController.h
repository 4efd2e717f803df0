#pragma once
// The owner of the screen widgets: visibility defaults at start, initialisation of the child
// widgets in a fixed order, and the small show and hide steps the menu flow composes (play
// button, top menu, end-of-level banners, leaving the application).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/Event.h"
#include "platform/system/Math.h"

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/System.h"

namespace puffkin {

class Analytics;
class Button;
class GameController;
class GameObject;
class IMicrophone;
class Image;
class Puffkin;
class TextLabel;
class UIButtonTransparencyController;
class UICalibration;
class UIInGame;
class UILevelsTable;
class UILogo;
class UIQuestion;
class UIRunResult;
class UISuccess;
class UIUpperMenu;

class UIController : public ComponentOf<UIController> {
public:
    UIController();
    ~UIController() override;

    // Scene references.
    UILevelsTable* _levelTable = nullptr;
    UICalibration* _calibration = nullptr;
    UIQuestion* _question = nullptr;
    GameObject* _buttonContainer = nullptr;
    UIInGame* _inGame = nullptr;
    Button* _playButton = nullptr;
    Image* _playButtonImage = nullptr;  // the play button's face; its opacity is the button's
    UIButtonTransparencyController* _calibrationButton = nullptr;
    UIButtonTransparencyController* _tutorialButton = nullptr;
    UIButtonTransparencyController* _exitButton = nullptr;
    UIUpperMenu* _upperButtonContainer = nullptr;
    UISuccess* _successText = nullptr;
    TextLabel* _failText = nullptr;
    TextLabel* _cancelText = nullptr;
    UIRunResult* _runResult = nullptr;  // the chart of the run under the win and loss banners
    UILogo* _logo = nullptr;
    TextLabel* _gameBy = nullptr;
    // One line on the title when no microphone records: what is wrong and how to choose one.
    TextLabel* _micNotice = nullptr;
    // The banner (with its hint) shown while a level waits for a lost microphone.
    TextLabel* _micLost = nullptr;
    TextLabel* _micLostHint = nullptr;
    // Whether the program counts as running on Windows (exit button instead of the top menu).
    bool _isWindows = System::IsWindows();

    Button* playButton() const { return _playButton; }
    UILevelsTable* levelTable() const { return _levelTable; }
    UISuccess* successText() const { return _successText; }
    TextLabel* failText() const { return _failText; }
    TextLabel* cancelText() const { return _cancelText; }
    UILogo* logo() const { return _logo; }
    UIInGame* inGame() const { return _inGame; }
    TextLabel* gameBy() const { return _gameBy; }
    UICalibration* calibration() const { return _calibration; }
    UIQuestion* question() const { return _question; }
    GameObject* buttonContainer() const { return _buttonContainer; }
    UIButtonTransparencyController* calibrationButton() const { return _calibrationButton; }
    UIButtonTransparencyController* tutorialButton() const { return _tutorialButton; }
    UIButtonTransparencyController* exitButton() const { return _exitButton; }
    UIUpperMenu* upperButtonContainer() const { return _upperButtonContainer; }

    // Visibility defaults; runs once, from Start or from Init, whichever comes first.
    void ApplyVisibilityDefaults();
    void Init();
    void ShowSuccess();
    void ShowFail();
    void ShowCancel();
    void HideSuccessFailCancel();
    // Faded in over 1 s when animated.
    void ShowPlayButton(bool animated);
    // true: gone at once; false: a 0.25 s fade from the current opacity, then gone.
    void HidePlayButton(bool animated);
    void ShowUpperButtonContainer();
    void HideUpperButtonContainer();
    void ExitGame();
    // The lost-microphone banner, shrunk to fit a narrow screen.
    void FitMicrophoneBanner();
    // Asks with the question panel first (a stray Escape must not end the game); quits on yes.
    void AskToQuit();

    float playButtonAlpha() const;

    // What the title says about the microphone: empty while it records.
    static std::string MicrophoneNoticeText(const IMicrophone& mic);
    TextLabel* micNotice() const { return _micNotice; }
    TextLabel* micLost() const { return _micLost; }

    // The window changed size: every widget goes where the new screen puts it, shown or parked
    // as it was. A widget that is sliding finishes its slide first and is placed afterwards.
    void OnScreenResized();
    // Widgets still waiting for a slide to end before they are placed for the current size.
    bool isRelayoutPending() const;

    // The analytics service: the one bound in the container, else this one, else none (the game
    // passes the player's; tools and tests record nothing unless they ask).
    void SetAnalytics(Analytics* analytics) { _analytics = analytics; }
    Analytics& analytics();

    void Inject(Container& c) override;
    void Start() override { ApplyVisibilityDefaults(); }
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

    // Moves an end-of-level banner up or down, off the Puffkin where it would cover it (a narrow
    // screen, where the banner cannot stand beside the fish), keeping it on the screen and off the
    // end buttons.
    void KeepClearOfAvatar(GameObject& banner);

private:
    Puffkin* _puffkin = nullptr;
    GameController* _gameController = nullptr;
    OptionalService<Analytics> _analytics = nullptr;

    // How a widget follows the screen's width: at the same fraction of it, or at the same
    // distance from its left or right edge.
    enum class Follow { Scale, LeftEdge, RightEdge, LevelTable, BonusRow, Avatar, CalibrationColumn };
    struct Placement {
        GameObject* object = nullptr;
        Follow follow = Follow::Scale;
        Rect placedFor{0, 0, 0, 0};  // the visible rectangle it was last placed for
    };
    void TrackPlacements();
    bool Place(Placement& p, const Rect& screen);

    // What the screens have done so far; a copy starts before its defaults are applied.
    struct Run {
        std::shared_ptr<Analytics> ownAnalytics;  // shared: its deleter is made where Analytics is complete
        bool defaultsApplied = false;
        bool isInited = false;
        Connection exitClick;
        std::uint64_t playFadeTween = 0;
        std::vector<Placement> placements;
        float upperMenuShift = 0;  // the top menu's resting x moved with the left edge
        Connection resized;
        std::vector<std::pair<std::uint64_t, float>> bannerRestY;  // where each banner was built
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
