#pragma once
// The screen widgets built in code: each panel's object tree with its buttons, labels and
// pictures (art under content/art/ui/; a missing picture draws as a placeholder), positioned from
// the visible world area of the main camera at build time. Nothing starts before the next frame.
#include <string>

#include "platform/engine/Component.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class Engine;
class GameObject;
class Image;
class TextLabel;
class UIBonuses;
class UIButtonTransparencyController;
class UICalibration;
class UIController;
class UIInGame;
class UILanguageButton;
class UILevelsTable;
class UILogo;
class UIQuestion;
class UIPitchIndicator;
class UIRunResult;
class UISoundBar;
class UIStars;
class UISuccess;
class UIUpperMenu;

// Sorting orders of the screen layers, so widgets draw above the game.
namespace ScreenLayer {
constexpr int kMenu = 100;     // logo, menu buttons, top menu, table
constexpr int kOverlay = 200;  // in-game buttons, bonus row, banners
constexpr int kDialog = 300;   // question panel, calibration
}  // namespace ScreenLayer

// Texts of the widgets.
namespace ScreenTexts {
inline const std::string kSuccess = "Well done!";
inline const std::string kFail = "Oops! Try again?";
inline const std::string kCancel = "Level cancelled";
inline const std::string kMicrophoneLost = "Microphone disconnected";
inline const std::string kMicrophoneLostHint = "Plug it in again to go on";
inline const std::string kTutorialDone = "Now pick a song and sing along!";
inline const std::string kPracticeDone = "Got it! Sing the whole song for stars.";
inline const std::string kGameBy = "A game by the Puffkin team";
inline const std::string kCalibrate = "Voice range";
inline const std::string kTutorial = "Tutorial";
inline const std::string kExit = "Exit";
inline const std::string kPrivacyPolicy = "Privacy policy";
inline const std::string kYes = "Yes";
inline const std::string kNo = "No";
inline const std::string kOk = "OK";
inline const std::string kCancelButton = "Cancel";
inline const std::string kLowestToneHint = "Sing a low, comfortable note and hold it";
inline const std::string kHighestToneHint = "Now sing a high, comfortable note and hold it";
inline const std::string kCalibrationDone = "All set! Your voice range is saved.";
inline const std::string kPaused = "Paused";
inline const std::string kTapToGoOn = "Tap to go on";
inline const std::string kNoMicrophone = "No microphone is on, so the game cannot hear you. Play anyway?";
inline const std::string kLeaveLevel = "Leave this level and go back to the songs?";
}  // namespace ScreenTexts

// Building blocks.
// A button with a face picture (size in world units) and an optional caption; the object is
// placed at `localPosition` under parent.
Button& BuildButton(Engine& engine, GameObject* parent, const std::string& name, const std::string& art,
                    Vec2 localPosition, Vec2 size, const std::string& caption = {}, int sortingOrder = 0);
TextLabel& BuildLabel(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                      Vec2 localPosition, float fontSize, int sortingOrder = 0);
// A picture that dims the screen behind a panel, much larger than the screen so that it still
// covers a window made bigger later; a button on its object takes the touches meant for beneath.
Image& AddShade(GameObject& o, float opacity, int sortingOrder);

// A fading menu button (face, caption, button), hidden at opacity 0.
UIButtonTransparencyController& BuildMenuButton(Engine& engine, GameObject* parent, const std::string& name,
                                                const std::string& caption, Vec2 localPosition);
// The title logo: four pieces under one object at the origin; UILogo.Init lays them out.
UILogo& BuildLogo(Engine& engine, GameObject* parent);
// The yes/no panel, centred on the screen.
UIQuestion& BuildQuestionPanel(Engine& engine, GameObject* parent);
// The top menu with the privacy-policy button, at the top left.
UIUpperMenu& BuildUpperMenu(Engine& engine, GameObject* parent);
// One sound bar: frame, filling (growing from its left edge) and tone label.
UISoundBar& BuildSoundBar(Engine& engine, GameObject* parent, const std::string& name, Vec2 localPosition);
// The calibration screen: panel with the three messages, the level meter and the two buttons,
// and the two bars (low at the bottom, high at the top).
UICalibration& BuildCalibrationScreen(Engine& engine, GameObject* parent);
// The slot template of the bonus row (a template object holding a UIBonus).
GameObject& BuildBonusSlotTemplate(Engine& engine);
// The in-game overlay: cancel, forward, replay and quit buttons and the bonus row.
UIInGame& BuildInGameOverlay(Engine& engine, GameObject* parent);
// The success banner with its three stars and the tutorial line.
UISuccess& BuildSuccessBanner(Engine& engine, GameObject* parent);
// A one-line banner (failure, cancel), on a ribbon picture unless `ribbon` is empty.
TextLabel& BuildTextBanner(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                           const std::string& ribbon = {});
// Three row stars and three button stars for a level-table row; the flow side places them.
UIStars& BuildStars(Engine& engine, GameObject* parent, const std::string& name, Vec2 cellPosition,
                    GameObject* buttonParent, Vec2 buttonPosition, float starSize = 0.35f, float buttonStarSize = 0);

// Sizes an end-of-level word (and its ribbon) to its text again after a change of language:
// beside the Puffkin where it fits, across the middle where not, as when it was built.
class UIBannerFit : public ComponentOf<UIBannerFit> {
public:
    TextLabel* _label = nullptr;
    Image* _ribbon = nullptr;       // may be null
    GameObject* _placed = nullptr;  // the object moved sideways: the label or the banner holding it
    float _wanted = 0.8f, _minHalfWidth = 0;

    void Fit();
    void OnLanguageChanged() override { Fit(); }
    void RemapReferences(const CloneMap& map) override;
};

struct ScreenWidgets {
    GameObject* root = nullptr;  // parent of every widget
    UIController* controller = nullptr;
    Button* playButton = nullptr;
    UILogo* logo = nullptr;
    TextLabel* gameBy = nullptr;
    GameObject* buttonContainer = nullptr;
    UIButtonTransparencyController* calibrationButton = nullptr;
    UIButtonTransparencyController* tutorialButton = nullptr;
    UIButtonTransparencyController* exitButton = nullptr;
    UIUpperMenu* upperMenu = nullptr;
    UIQuestion* question = nullptr;
    UICalibration* calibration = nullptr;
    UIInGame* inGame = nullptr;
    UIBonuses* bonuses = nullptr;
    UISuccess* success = nullptr;
    TextLabel* failText = nullptr;
    TextLabel* cancelText = nullptr;
    UIRunResult* runResult = nullptr;
    UIPitchIndicator* pitchIndicator = nullptr;
    UILanguageButton* language = nullptr;
};

// Every widget the screen controller owns, and the controller itself on `root` (created under
// parent). The level table is built by the caller and passed in (it may be null and set later
// through controller->_levelTable before the first frame).
ScreenWidgets BuildScreenWidgets(Engine& engine, GameObject* parent, UILevelsTable* levelTable);

}  // namespace puffkin
