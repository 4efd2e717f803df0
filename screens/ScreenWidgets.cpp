#include "screens/ScreenWidgets.h"

#include <algorithm>

#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Renderer.h"
#include "platform/Widgets.h"
#include "screens/UIBonus.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UISoundBar.h"
#include "screens/UIStars.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {

namespace {

constexpr Color kCaptionColor{0.1f, 0.15f, 0.3f, 1};
constexpr Color kBannerColor{1, 0.95f, 0.6f, 1};
constexpr Color kTextColor{1, 1, 1, 1};
constexpr Color kInkColor{0.043f, 0.137f, 0.251f, 1};  // the art's navy ink

GameObject& Child(Engine& engine, GameObject* parent, const std::string& name, Vec2 localPosition) {
    GameObject& o = engine.CreateObject(name, parent);
    o.transform().SetLocalPosition(Vec3{localPosition, 0});
    return o;
}

Image& AddImage(GameObject& o, const std::string& art, Vec2 size, int sortingOrder) {
    Image& image = o.AddComponent<Image>();
    image.image = art;
    image.size = size;
    image.SetSortingOrder(sortingOrder);
    return image;
}

// A gold star over an empty one: an unearned star, faded, still reads as a star slot on any
// background. The gold star covers the empty one wholly when lit.
Image& AddStar(Engine& engine, GameObject& o, float size, int sortingOrder) {
    GameObject& socket = Child(engine, &o, "Empty", {0, 0});
    AddImage(socket, "art/ui/star-unlit.svg", {size, size}, sortingOrder - 1);
    return AddImage(o, "art/ui/star.svg", {size, size}, sortingOrder);
}

// A ribbon behind an end-of-level word, as a child of its label so it shows and hides with it.
// The ribbon's band sits a little above the picture's middle, so the picture is moved down.
void AddRibbon(Engine& engine, TextLabel& label, const std::string& art) {
    const float textWidth = label.bounds().width();
    // The estimate runs wide for most words, which leaves the band its margins.
    const float width = textWidth / 0.82f;  // the band is 82% of the picture
    GameObject& ribbon = Child(engine, &label.gameObject(), "Ribbon", {0, 0});
    Image& image = AddImage(ribbon, art, {width, width / 5}, label.sortingOrder() - 1);
    image.offset = {0, -0.06f * width / 5};
}

}  // namespace

TextLabel& BuildLabel(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                      Vec2 localPosition, float fontSize, int sortingOrder) {
    GameObject& o = Child(engine, parent, name, localPosition);
    TextLabel& label = o.AddComponent<TextLabel>();
    label.SetText(text);
    label.fontSize = fontSize;
    label.color = kTextColor;
    label.SetSortingOrder(sortingOrder);
    return label;
}

Button& BuildButton(Engine& engine, GameObject* parent, const std::string& name, const std::string& art,
                    Vec2 localPosition, Vec2 size, const std::string& caption, int sortingOrder) {
    GameObject& o = Child(engine, parent, name, localPosition);
    AddImage(o, art, size, sortingOrder);
    Button& button = o.AddComponent<Button>();
    button.hitSize = size;
    if (!caption.empty()) {
        TextLabel& label = BuildLabel(engine, &o, "Caption", caption, {0, 0}, std::min(0.42f, size.y * 0.5f),
                                      sortingOrder + 1);
        label.color = kCaptionColor;
    }
    return button;
}

UIButtonTransparencyController& BuildMenuButton(Engine& engine, GameObject* parent, const std::string& name,
                                                const std::string& caption, Vec2 localPosition) {
    Button& button = BuildButton(engine, parent, name, "art/ui/menu-button.svg", localPosition, {3.6f, 0.9f}, caption,
                                 ScreenLayer::kMenu);
    GameObject& o = button.gameObject();
    auto& fader = o.AddComponent<UIButtonTransparencyController>();
    fader._button = &button;
    fader._image = o.GetComponent<Image>();
    if (GameObject* c = o.FindChild("Caption")) fader._text = c->GetComponent<TextLabel>();
    button.interactable = false;
    fader.SetAlpha(0);
    return fader;
}

UILogo& BuildLogo(Engine& engine, GameObject* parent) {
    GameObject& root = Child(engine, parent, "Logo", {0, 0});
    auto piece = [&](const char* name, const char* art, Vec2 size) -> Sprite& {
        GameObject& o = Child(engine, &root, name, {0, 0});
        Sprite& s = o.AddComponent<Sprite>();
        s.image = art;
        s.size = size;
        s.SetSortingOrder(ScreenLayer::kMenu);
        return s;
    };
    UILogo& logo = root.AddComponent<UILogo>();
    constexpr Vec2 kTitlePiece{3.2f, 1.6f};
    logo._titleLeft = &piece("TitleLeft", "art/ui/logo-title-left.svg", kTitlePiece);
    logo._titleRight = &piece("TitleRight", "art/ui/logo-title-right.svg", kTitlePiece);
    logo._subtitleLeft = &piece("SubtitleLeft", "art/ui/logo-subtitle-left.svg", {2.8f, 0.55f});
    logo._subtitleRight = &piece("SubtitleRight", "art/ui/logo-subtitle-right.svg", {2.8f, 0.55f});
    // The menu shows the logo on its left half, and a wider logo fades away there. At 0.95 of the
    // Puffkin these pieces would make the title 9.4 units wide, more than half of a 16:9 screen;
    // 0.85 keeps it (8.6), and narrower screens lower it until it fits.
    const Puffkin* puffkin = engine.Injection().Resolve<Puffkin>();
    const float inflated =
        ScreenService::ScreenSizeWorld().y * (puffkin ? puffkin->explodeRelativeHeight() : Puffkin{}.explodeRelativeHeight());
    logo._titleRelativeHeight = UILogo::FittingTitleRelativeHeight(
        0.85f, kTitlePiece, kTitlePiece, inflated, logo._titleEdgeRelativeDistance, 0.49f * ScreenService::ScreenSizeWorld().x);
    return logo;
}

UIQuestion& BuildQuestionPanel(Engine& engine, GameObject* parent) {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const float width = std::min(screen.x * 0.94f, 16.0f);
    GameObject& panel = Child(engine, parent, "QuestionPanel", {0, 0.3f});
    AddImage(panel, "art/ui/panel.svg", {width, std::max(4.4f, width / 3)}, ScreenLayer::kDialog);
    // A press on the panel goes nowhere: the title's or the menu's buttons lie beneath it.
    panel.AddComponent<Button>();
    UIQuestion& question = panel.AddComponent<UIQuestion>();
    // The longer first-start question has to fit on one line of the panel.
    const float font = std::min(0.4f, (width - 0.8f) / (0.55f * float(UIQuestion::kCallibration.size())));
    question._questionText = &BuildLabel(engine, &panel, "Question", "", {0, 0.8f}, font, ScreenLayer::kDialog + 1);
    question._okButton = &BuildButton(engine, &panel, "Yes", "art/ui/button.svg", {-2.0f, -1.1f}, {2.8f, 0.9f},
                                      ScreenTexts::kYes, ScreenLayer::kDialog + 2);
    question._cancelButton = &BuildButton(engine, &panel, "No", "art/ui/button.svg", {2.0f, -1.1f}, {2.8f, 0.9f},
                                          ScreenTexts::kNo, ScreenLayer::kDialog + 2);
    return question;
}

UIUpperMenu& BuildUpperMenu(Engine& engine, GameObject* parent) {
    const Rect screen = ScreenService::ScreenRectWorld();
    GameObject& root = Child(engine, parent, "UpperMenu", {screen.xMin + 1.8f, screen.yMax - 0.6f});
    UIUpperMenu& menu = root.AddComponent<UIUpperMenu>();
    menu._privacyPolicyButton = &BuildButton(engine, &root, "PrivacyPolicy", "art/ui/small-button.svg", {0, 0},
                                             {3.2f, 0.7f}, ScreenTexts::kPrivacyPolicy, ScreenLayer::kMenu);
    return menu;
}

UISoundBar& BuildSoundBar(Engine& engine, GameObject* parent, const std::string& name, Vec2 localPosition) {
    constexpr float kWidth = 7.0f, kHeight = 0.6f, kInset = 0.1f;
    GameObject& root = Child(engine, parent, name, localPosition);
    UISoundBar& bar = root.AddComponent<UISoundBar>();
    bar._frameImage = &AddImage(root, "art/ui/bar-frame.svg", {kWidth, kHeight}, ScreenLayer::kDialog);
    // The filling grows from its left edge: its object sits there and the picture is offset.
    const float fillWidth = kWidth - 2 * kInset;
    GameObject& fill = Child(engine, &root, "Fill", {-fillWidth / 2, 0});
    bar._barImage = &AddImage(fill, "art/ui/bar-fill.svg", {fillWidth, kHeight - 2 * kInset}, ScreenLayer::kDialog + 1);
    bar._barImage->offset = {fillWidth / 2, 0};
    fill.transform().SetLocalScale(Vec3{0, 1, 0});
    bar._toneText = &BuildLabel(engine, &root, "Tone", "-", {kWidth / 2 + 0.25f, 0}, 0.45f, ScreenLayer::kDialog + 2);
    bar._toneText->align = -1;
    bar._basicColor = {0.55f, 0.8f, 1, 1};
    bar._fullColor = {0.45f, 1, 0.55f, 1};
    return bar;
}

UICalibration& BuildCalibrationScreen(Engine& engine, GameObject* parent) {
    const Vec2 size = ScreenService::ScreenSizeWorld();
    const Rect screen = ScreenService::ScreenRectWorld();
    // Right of the avatar, which stays on the logo side while the player sings.
    const UICalibration::Column column = UICalibration::ColumnFor(size.x);
    const float x = column.x;
    GameObject& root = Child(engine, parent, "Calibration", {0, 0});
    UICalibration& cal = root.AddComponent<UICalibration>();

    GameObject& panel = Child(engine, &root, "CalibrationPanel", {x, 0.2f});
    AddImage(panel, "art/ui/panel.svg", {UICalibration::kPanelWidth, 3.6f}, ScreenLayer::kDialog);
    cal._panel = &panel;
    cal._lowestToneHintText =
        &BuildLabel(engine, &panel, "LowestHint", ScreenTexts::kLowestToneHint, {0, 1.0f}, 0.3f, ScreenLayer::kDialog + 1);
    cal._highestToneHintText = &BuildLabel(engine, &panel, "HighestHint", ScreenTexts::kHighestToneHint, {0, 1.0f},
                                           0.3f, ScreenLayer::kDialog + 1);
    cal._doneText =
        &BuildLabel(engine, &panel, "Done", ScreenTexts::kCalibrationDone, {0, 1.0f}, 0.3f, ScreenLayer::kDialog + 1);

    constexpr float kMeterWidth = 5.0f, kMeterHeight = 0.22f;
    GameObject& meterFrame = Child(engine, &panel, "LevelMeter", {0, 0.1f});
    AddImage(meterFrame, "art/ui/meter-frame.svg", {kMeterWidth + 0.1f, kMeterHeight + 0.1f}, ScreenLayer::kDialog + 1);
    GameObject& meterFill = Child(engine, &meterFrame, "Fill", {-kMeterWidth / 2, 0});
    cal._levelMeter = &AddImage(meterFill, "art/ui/meter-fill.svg", {kMeterWidth, kMeterHeight}, ScreenLayer::kDialog + 2);
    cal._levelMeter->offset = {kMeterWidth / 2, 0};
    meterFill.transform().SetLocalScale(Vec3{0, 1, 0});

    cal._okButton = &BuildButton(engine, &panel, "OK", "art/ui/button.svg", {0, -1.1f}, {2.8f, 0.85f},
                                 ScreenTexts::kOk, ScreenLayer::kDialog + 2);
    cal._cancelButton = &BuildButton(engine, &panel, "Cancel", "art/ui/button.svg", {0, -1.1f}, {2.8f, 0.85f},
                                     ScreenTexts::kCancelButton, ScreenLayer::kDialog + 2);

    // Above the sand floor (a fifth of the screen), where the bar and its note stand out.
    cal._lowestSoundBar = &BuildSoundBar(engine, &root, "LowestBar", {x, screen.yMin + 2.0f});
    cal._highestSoundBar = &BuildSoundBar(engine, &root, "HighestBar", {x, screen.yMax - 1.0f});
    for (GameObject* o : {&panel, &cal._lowestSoundBar->gameObject(), &cal._highestSoundBar->gameObject()})
        o->transform().SetLocalScale(Vec3{column.scale, column.scale, 1});
    return cal;
}

GameObject& BuildBonusSlotTemplate(Engine& engine) {
    GameObject& t = engine.CreateTemplate("BonusSlot");
    LayoutRect& rect = t.AddComponent<LayoutRect>();
    rect.anchorMin = rect.anchorMax = Vec2{0, 0.5f};
    rect.offsetMin = {-0.35f, -0.35f};
    rect.offsetMax = {0.35f, 0.35f};
    UIBonus& slot = t.AddComponent<UIBonus>();
    slot._image = &AddImage(t, "art/ui/bonus-slot.svg", {0.7f, 0.7f}, ScreenLayer::kOverlay + 1);
    slot._rectTransform = &rect;
    return t;
}

UIInGame& BuildInGameOverlay(Engine& engine, GameObject* parent) {
    const Rect screen = ScreenService::ScreenRectWorld();
    GameObject& root = Child(engine, parent, "InGame", {0, 0});
    UIInGame& overlay = root.AddComponent<UIInGame>();
    overlay._cancelButton = &BuildButton(engine, &root, "CancelButton", "art/ui/cancel.svg",
                                         {screen.xMin + 0.75f, screen.yMax - 0.75f}, {0.9f, 0.9f}, {},
                                         ScreenLayer::kOverlay);
    overlay._forwardButton = &BuildButton(engine, &root, "ForwardButton", "art/ui/forward.svg",
                                          {screen.xMax - 0.75f, screen.yMax - 0.75f}, {0.9f, 0.9f}, {},
                                          ScreenLayer::kOverlay);
    overlay._replayButton = &BuildButton(engine, &root, "ReplayButton", "art/ui/button.svg", {-1.8f, -1.6f},
                                         {3.0f, 0.9f}, "Play again", ScreenLayer::kOverlay);
    overlay._quitButton = &BuildButton(engine, &root, "QuitButton", "art/ui/button.svg", {1.8f, -1.6f}, {3.0f, 0.9f},
                                       "Menu", ScreenLayer::kOverlay);

    // The row hangs from the top centre of the screen; its slots stand side by side from its
    // left edge.
    GameObject& row = engine.CreateObject("Bonuses", &root);
    LayoutRect& rect = row.AddComponent<LayoutRect>();
    rect.SetAnchored({0.5f, 1.0f}, {7.0f, 0.8f}, {0, -0.75f});
    UIBonuses& bonuses = row.AddComponent<UIBonuses>();
    bonuses._rectTransform = &rect;
    bonuses._bonusTemplate = &BuildBonusSlotTemplate(engine);
    overlay._bonuses = &bonuses;
    return overlay;
}

UISuccess& BuildSuccessBanner(Engine& engine, GameObject* parent) {
    GameObject& root = Child(engine, parent, "SuccessBanner", {0, 1.4f});
    UISuccess& banner = root.AddComponent<UISuccess>();
    banner._text = &BuildLabel(engine, &root, "Text", ScreenTexts::kSuccess, {0, 1.0f}, 0.9f, ScreenLayer::kOverlay);
    banner._text->color = kBannerColor;
    banner._textRT = &banner._text->gameObject();
    AddRibbon(engine, *banner._text, "art/ui/banner-success.svg");
    auto star = [&](const char* name, Vec2 p) -> Image& {
        GameObject& o = Child(engine, &root, name, p);
        return AddStar(engine, o, 1.0f, ScreenLayer::kOverlay);
    };
    banner._star1 = &star("Star1", {-1.3f, -0.35f});
    banner._star2 = &star("Star2", {0, -0.15f});
    banner._star3 = &star("Star3", {1.3f, -0.35f});
    banner._star1RT = &banner._star1->gameObject();
    banner._star2RT = &banner._star2->gameObject();
    banner._star3RT = &banner._star3->gameObject();
    banner._tutorialText =
        &BuildLabel(engine, &root, "TutorialLine", ScreenTexts::kTutorialDone, {0, -0.2f}, 0.45f, ScreenLayer::kOverlay);
    return banner;
}

TextLabel& BuildTextBanner(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                           const std::string& ribbon) {
    TextLabel& label = BuildLabel(engine, parent, name, text, {0, 2.4f}, 0.8f, ScreenLayer::kOverlay);
    label.color = kBannerColor;
    if (!ribbon.empty()) AddRibbon(engine, label, ribbon);
    return label;
}

UIStars& BuildStars(Engine& engine, GameObject* parent, const std::string& name, Vec2 cellPosition,
                    GameObject* buttonParent, Vec2 buttonPosition, float starSize) {
    GameObject& cell = Child(engine, parent, name, cellPosition);
    UIStars& stars = cell.AddComponent<UIStars>();
    Image* inCell[3];
    Image* inButton[3];
    for (int k = 0; k < 3; ++k) {
        GameObject& o = Child(engine, &cell, "Star" + std::to_string(k + 1), {(float(k) - 1) * starSize * 1.1f, 0});
        inCell[k] = &AddStar(engine, o, starSize, ScreenLayer::kMenu + 3);
        inButton[k] = nullptr;
        if (buttonParent) {
            const float s = starSize * 0.6f;
            GameObject& b = Child(engine, buttonParent, name + "ButtonStar" + std::to_string(k + 1),
                                  buttonPosition + Vec2{(float(k) - 1) * s * 1.1f, 0});
            inButton[k] = &AddStar(engine, b, s, ScreenLayer::kMenu + 4);
        }
    }
    stars._starInCell1 = inCell[0];
    stars._starInCell2 = inCell[1];
    stars._starInCell3 = inCell[2];
    stars._starInButton1 = inButton[0];
    stars._starInButton2 = inButton[1];
    stars._starInButton3 = inButton[2];
    stars.SetupStars(0);
    return stars;
}

ScreenWidgets BuildScreenWidgets(Engine& engine, GameObject* parent, UILevelsTable* levelTable) {
    const Rect screen = ScreenService::ScreenRectWorld();
    const Vec2 size = ScreenService::ScreenSizeWorld();
    ScreenWidgets w;
    w.root = &engine.CreateObject("Screens", parent);
    w.controller = &w.root->AddComponent<UIController>();
    UIController& c = *w.controller;

    w.logo = &BuildLogo(engine, w.root);
    w.playButton = &BuildButton(engine, w.root, "PlayButton", "art/ui/play.svg", {0, 0}, {1.6f, 1.6f}, {},
                                ScreenLayer::kMenu + 10);
    w.gameBy = &BuildLabel(engine, w.root, "GameBy", ScreenTexts::kGameBy, {0, screen.yMin + 0.5f}, 0.35f,
                           ScreenLayer::kMenu);
    // It stands on the sand, where white would barely show.
    w.gameBy->color = kInkColor;

    // The menu buttons stand on the logo side, under the logo.
    w.buttonContainer = &engine.CreateObject("MenuButtons", w.root);
    const float x = -size.x / 4;
    w.calibrationButton = &BuildMenuButton(engine, w.buttonContainer, "CalibrationButton", ScreenTexts::kCalibrate,
                                           {x, -1.3f});
    w.tutorialButton =
        &BuildMenuButton(engine, w.buttonContainer, "TutorialButton", ScreenTexts::kTutorial, {x, -2.4f});
    w.exitButton = &BuildMenuButton(engine, w.buttonContainer, "ExitButton", ScreenTexts::kExit, {x, -3.5f});

    w.upperMenu = &BuildUpperMenu(engine, w.root);
    w.inGame = &BuildInGameOverlay(engine, w.root);
    w.bonuses = w.inGame->_bonuses;
    w.success = &BuildSuccessBanner(engine, w.root);
    w.failText = &BuildTextBanner(engine, w.root, "FailBanner", ScreenTexts::kFail, "art/ui/banner-fail.svg");
    w.cancelText = &BuildTextBanner(engine, w.root, "CancelBanner", ScreenTexts::kCancel, "art/ui/banner-fail.svg");
    w.calibration = &BuildCalibrationScreen(engine, w.root);
    w.question = &BuildQuestionPanel(engine, w.root);

    c._levelTable = levelTable;
    c._calibration = w.calibration;
    c._question = w.question;
    c._buttonContainer = w.buttonContainer;
    c._inGame = w.inGame;
    c._playButton = w.playButton;
    c._playButtonImage = w.playButton->gameObject().GetComponent<Image>();
    c._calibrationButton = w.calibrationButton;
    c._tutorialButton = w.tutorialButton;
    c._exitButton = w.exitButton;
    c._upperButtonContainer = w.upperMenu;
    c._successText = w.success;
    c._failText = w.failText;
    c._cancelText = w.cancelText;
    c._logo = w.logo;
    c._gameBy = w.gameBy;
    return w;
}

}  // namespace puffkin
