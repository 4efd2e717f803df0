#include "screens/ScreenWidgets.h"

#include <algorithm>

#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"
#include "screens/ScreenLayout.h"
#include "screens/UIBonus.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UIInGame.h"
#include "screens/UILanguageButton.h"
#include "screens/UILogo.h"
#include "screens/UIPitchIndicator.h"
#include "screens/UIQuestion.h"
#include "screens/UIRunResult.h"
#include "screens/UISoundBar.h"
#include "screens/UIStars.h"
#include "screens/UISteeringToggle.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {

namespace {

constexpr Color kCaptionColor{0.1f, 0.15f, 0.3f, 1};
constexpr Color kBannerColor{1, 0.95f, 0.6f, 1};
constexpr Color kTextColor{1, 1, 1, 1};
constexpr Color kSandBacking{0.03f, 0.14f, 0.28f, 0.6f};  // behind words on the sand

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
float RibbonWidth(float textWidth) { return (textWidth + 0.6f) / 0.82f; }  // the band is 82% of the picture

void SizeRibbon(Image& image, const TextLabel& label) {
    const float width = RibbonWidth(TextExtent(label.text, label.fontSize).x);
    image.size = {width, width / 5};
    image.offset = {0, -0.06f * width / 5};
}

Image& AddRibbon(Engine& engine, TextLabel& label, const std::string& art) {
    GameObject& ribbon = Child(engine, &label.gameObject(), "Ribbon", {0, 0});
    Image& image = AddImage(ribbon, art, {1, 1}, label.sortingOrder() - 1);
    SizeRibbon(image, label);
    return image;
}

}  // namespace

TextLabel& BuildLabel(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                      Vec2 localPosition, float fontSize, int sortingOrder) {
    GameObject& o = Child(engine, parent, name, localPosition);
    TextLabel& label = o.AddComponent<TextLabel>();
    label.fontSize = fontSize;
    label.SetCatalogueText(text);
    label.color = kTextColor;
    label.SetSortingOrder(sortingOrder);
    return label;
}

Image& AddShade(GameObject& o, float opacity, int sortingOrder) {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    Image& image = AddImage(o, "art/ui/row-background.svg", {screen.x * 3, screen.y * 3}, sortingOrder);
    image.color = Color{0.01f, 0.05f, 0.1f, opacity};
    return image;
}

Button& BuildButton(Engine& engine, GameObject* parent, const std::string& name, const std::string& art,
                    Vec2 localPosition, Vec2 size, const std::string& caption, int sortingOrder) {
    GameObject& o = Child(engine, parent, name, localPosition);
    AddImage(o, art, size, sortingOrder);
    Button& button = o.AddComponent<Button>();
    button.hitSize = size;
    if (!caption.empty()) {
        TextLabel& label =
            BuildLabel(engine, &o, "Caption", caption, {0, 0}, std::min(0.42f, size.y * 0.5f), sortingOrder + 1);
        label.color = kCaptionColor;
        label.fitWidth = size.x - 2 * 0.15f;  // a longer translation shrinks inside the face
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
    const float inflated = ScreenService::ScreenSizeWorld().y *
                           (puffkin ? puffkin->explodeRelativeHeight() : Puffkin{}.explodeRelativeHeight());
    logo._titleRelativeHeight =
        UILogo::FittingTitleRelativeHeight(0.85f, kTitlePiece, kTitlePiece, inflated, logo._titleEdgeRelativeDistance,
                                           ScreenLayout::For(ScreenService::ScreenSizeWorld()).LogoMaxWidth());
    return logo;
}

UIQuestion& BuildQuestionPanel(Engine& engine, GameObject* parent) {
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    const ScreenLayout layout = ScreenLayout::For(screen);
    const float width = std::min(screen.x * 0.94f, 16.0f);
    // The question is broken into lines: the longer first-start one takes two on a wide panel.
    constexpr float kFont = 0.4f;
    const float textWidth = width - 1.0f;
    // In the player's language; a later change of language on the menu asks only the short quit question.
    const float lines = std::max(TextExtent(WrapText(Tr(UIQuestion::kCallibration), kFont, textWidth), kFont).y,
                                 TextExtent(WrapText(Tr(UIQuestion::kTutorial), kFont, textWidth), kFont).y);
    const Vec2 buttonSize = Vec2{2.8f, 0.9f} * layout.widgetScale;
    const float height = std::max(4.4f, lines + buttonSize.y + 2.2f);
    GameObject& panel = Child(engine, parent, "QuestionPanel", {0, 0.3f});
    // The scene behind is dimmed while the question waits, and the panel itself hides what is under it.
    GameObject& dim = Child(engine, &panel, "Dim", {0, 0});
    AddShade(dim, 0.45f, ScreenLayer::kDialog - 1);
    AddImage(panel, "art/ui/panel.svg", {width, height}, ScreenLayer::kDialog);
    // A press on the panel goes nowhere: the title's or the menu's buttons lie beneath it.
    panel.AddComponent<Button>();
    UIQuestion& question = panel.AddComponent<UIQuestion>();
    const float textY = height / 2 - 0.9f - lines / 2;
    question._questionText = &BuildLabel(engine, &panel, "Question", "", {0, textY}, kFont, ScreenLayer::kDialog + 1);
    question._wrapWidth = textWidth;
    const float buttonY = -height / 2 + 0.6f + buttonSize.y / 2;
    const float buttonX = std::min(2.0f, width / 4);
    question._okButton = &BuildButton(engine, &panel, "Yes", "art/ui/button.svg", {-buttonX, buttonY}, buttonSize,
                                      ScreenTexts::kYes, ScreenLayer::kDialog + 2);
    question._cancelButton = &BuildButton(engine, &panel, "No", "art/ui/button.svg", {buttonX, buttonY}, buttonSize,
                                          ScreenTexts::kNo, ScreenLayer::kDialog + 2);
    return question;
}

UIUpperMenu& BuildUpperMenu(Engine& engine, GameObject* parent) {
    const Rect screen = ScreenService::ScreenRectWorld();
    const float k = ScreenLayout::For(ScreenService::ScreenSizeWorld()).widgetScale;
    // In a row at the top: the privacy button, the notes toggle and the narrower language button
    // on a wide screen (the steering toggle under the notes one, the row keeping to the logo's
    // half); on a narrow one, where the logo's Puffkin is under the row, the steering toggle in
    // the row too, before the language button. They shrink until the row fits.
    const bool narrow = ScreenLayout::For(ScreenService::ScreenSizeWorld()).narrow;
    const float fit =
        narrow ? (screen.width() - 5 * 0.2f) / (3 * 3.2f + 2.4f) : (screen.width() / 2 - 4 * 0.2f) / (2 * 3.2f + 2.4f);
    const Vec2 size = Vec2{3.2f, 0.7f} * std::min(std::max(k, 0.75f), fit);
    GameObject& root =
        Child(engine, parent, "UpperMenu", {screen.xMin + 0.2f + size.x / 2, screen.yMax - 0.25f - size.y / 2});
    UIUpperMenu& menu = root.AddComponent<UIUpperMenu>();
    menu._privacyPolicyButton = &BuildButton(engine, &root, "PrivacyPolicy", "art/ui/small-button.svg", {0, 0}, size,
                                             ScreenTexts::kPrivacyPolicy, ScreenLayer::kMenu);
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
    bar._toneText = &BuildLabel(engine, &root, "Tone", "", {kWidth / 2 + 0.25f, 0}, 0.45f, ScreenLayer::kDialog + 2);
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
    // The panel shrinks on a narrow screen; its messages keep a readable size and take two lines.
    const float font = std::max(0.36f, ScreenLayout::kMinText / column.scale);
    auto message = [&](const char* name, const std::string& text) {
        TextLabel& label = BuildLabel(engine, &panel, name, "", {0, 0}, font, ScreenLayer::kDialog + 1);
        label.SetCatalogueText(text, UICalibration::kPanelWidth - 1.0f);
        UICalibration::PlaceMessage(label);
        return &label;
    };
    cal._lowestToneHintText = message("LowestHint", ScreenTexts::kLowestToneHint);
    cal._highestToneHintText = message("HighestHint", ScreenTexts::kHighestToneHint);
    cal._doneText = message("Done", ScreenTexts::kCalibrationDone);

    constexpr float kMeterWidth = 5.0f, kMeterHeight = 0.22f;
    GameObject& meterFrame = Child(engine, &panel, "LevelMeter", {0, -0.2f});
    AddImage(meterFrame, "art/ui/meter-frame.svg", {kMeterWidth + 0.1f, kMeterHeight + 0.1f}, ScreenLayer::kDialog + 1);
    GameObject& meterFill = Child(engine, &meterFrame, "Fill", {-kMeterWidth / 2, 0});
    cal._levelMeter =
        &AddImage(meterFill, "art/ui/meter-fill.svg", {kMeterWidth, kMeterHeight}, ScreenLayer::kDialog + 2);
    cal._levelMeter->offset = {kMeterWidth / 2, 0};
    meterFill.transform().SetLocalScale(Vec3{0, 1, 0});

    cal._okButton = &BuildButton(engine, &panel, "OK", "art/ui/button.svg", {0, -1.1f}, {2.8f, 0.85f}, ScreenTexts::kOk,
                                 ScreenLayer::kDialog + 2);
    cal._cancelButton = &BuildButton(engine, &panel, "Cancel", "art/ui/button.svg", {0, -1.1f}, {2.8f, 0.85f},
                                     ScreenTexts::kCancelButton, ScreenLayer::kDialog + 2);

    // Above the sand floor (a fifth of the screen), where the bar and its note stand out.
    cal._lowestSoundBar = &BuildSoundBar(engine, &root, "LowestBar", {x, screen.yMin + 2.5f});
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
    overlay._cancelButton =
        &BuildButton(engine, &root, "CancelButton", "art/ui/cancel.svg", {screen.xMin + 0.75f, screen.yMax - 0.75f},
                     {0.9f, 0.9f}, {}, ScreenLayer::kOverlay);
    overlay._forwardButton =
        &BuildButton(engine, &root, "ForwardButton", "art/ui/forward.svg", {screen.xMax - 0.75f, screen.yMax - 0.75f},
                     {0.9f, 0.9f}, {}, ScreenLayer::kOverlay);
    // Right of the Puffkin's column: side by side where they fit there, else one above the other.
    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const Vec2 size = Vec2{3.0f, 0.9f} * layout.widgetScale;
    const float gap = 0.6f * layout.widgetScale;
    const bool sideBySide = 2 * size.x + gap <= layout.EndOfLevelRoom();
    const float cx = layout.EndOfLevelCentre(sideBySide ? size.x + gap / 2 : size.x / 2);
    const Vec2 replayAt = sideBySide ? Vec2{cx - size.x / 2 - gap / 2, -1.6f} : Vec2{cx, -1.3f};
    const Vec2 quitAt = sideBySide ? Vec2{cx + size.x / 2 + gap / 2, -1.6f} : Vec2{cx, -1.3f - size.y - gap};
    overlay._replayButton = &BuildButton(engine, &root, "ReplayButton", "art/ui/button.svg", replayAt, size,
                                         "Play again", ScreenLayer::kOverlay);
    overlay._quitButton =
        &BuildButton(engine, &root, "QuitButton", "art/ui/button.svg", quitAt, size, "Menu", ScreenLayer::kOverlay);

    // The row hangs from the top centre of the screen; its slots stand side by side from its
    // left edge.
    GameObject& row = engine.CreateObject("Bonuses", &root);
    LayoutRect& rect = row.AddComponent<LayoutRect>();
    rect.SetAnchored({0.5f, 1.0f}, {7.0f, 0.8f}, {0, -0.75f});
    // Between the cancel and forward buttons of the top corners, however narrow the screen.
    const float fit = std::min(1.0f, (screen.width() - 2 * 1.4f) / 7.0f);
    row.transform().SetLocalScale(Vec3{fit, fit, 1});
    UIBonuses& bonuses = row.AddComponent<UIBonuses>();
    bonuses._rectTransform = &rect;
    bonuses._bonusTemplate = &BuildBonusSlotTemplate(engine);
    overlay._bonuses = &bonuses;
    return overlay;
}

namespace {
// Where a banner word stands and how large: beside the Puffkin as large as its ribbon fits there;
// where it would have to shrink to half its size for that (a narrow screen), across the middle,
// and the screen controller moves it off the fish when it is shown.
struct BannerPlace {
    float font, x;
};
BannerPlace PlaceBanner(const std::string& text, float wanted, float minHalfWidth, const ScreenLayout& layout) {
    auto textRoom = [](float ribbon) { return ribbon * 0.82f - 0.6f; };
    const float beside = layout.EndOfLevelRoom();
    const float font = FittingLineHeight(text, wanted, ScreenLayout::kMinText, textRoom(beside));
    if (font >= 0.55f * wanted && TextLineWidth(text, font) <= textRoom(beside)) {
        const float half = std::max(RibbonWidth(TextLineWidth(text, font)) / 2, minHalfWidth * font / wanted);
        return {font, layout.EndOfLevelCentre(half)};
    }
    return {FittingLineHeight(text, wanted, ScreenLayout::kMinText, textRoom(layout.size.x - 0.6f)), 0.0f};
}
}  // namespace

void UIBannerFit::Fit() {
    if (!_label) return;
    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const BannerPlace place = PlaceBanner(_label->text, _wanted, _minHalfWidth, layout);
    _label->fontSize = place.font;
    if (_placed) {
        const Vec3 p = _placed->transform().localPosition();
        _placed->transform().SetLocalPosition(Vec3{place.x, p.y, p.z});
    }
    if (_ribbon) SizeRibbon(*_ribbon, *_label);
}

void UIBannerFit::RemapReferences(const CloneMap& map) {
    map.Remap(_label);
    map.Remap(_ribbon);
    map.Remap(_placed);
}

UISuccess& BuildSuccessBanner(Engine& engine, GameObject* parent) {
    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const BannerPlace place = PlaceBanner(Tr(ScreenTexts::kSuccess), 0.9f, 1.8f, layout);
    const float font = place.font;
    const float k = std::min(1.0f, font / 0.9f);
    GameObject& root = Child(engine, parent, "SuccessBanner", {place.x, 1.4f});
    UISuccess& banner = root.AddComponent<UISuccess>();
    banner._text = &BuildLabel(engine, &root, "Text", ScreenTexts::kSuccess, {0, 1.0f}, font, ScreenLayer::kOverlay);
    banner._text->color = kBannerColor;
    banner._textRT = &banner._text->gameObject();
    UIBannerFit& fit = root.AddComponent<UIBannerFit>();
    fit._label = banner._text;
    fit._ribbon = &AddRibbon(engine, *banner._text, "art/ui/banner-success.svg");
    fit._placed = &root;
    fit._wanted = 0.9f;
    fit._minHalfWidth = 1.8f;
    fit.Fit();  // to the words in the player's language
    auto star = [&](const char* name, Vec2 p) -> Image& {
        GameObject& o = Child(engine, &root, name, p);
        return AddStar(engine, o, 1.0f * k, ScreenLayer::kOverlay);
    };
    banner._star1 = &star("Star1", Vec2{-1.3f, -0.35f} * k);
    banner._star2 = &star("Star2", Vec2{0, -0.15f} * k);
    banner._star3 = &star("Star3", Vec2{1.3f, -0.35f} * k);
    banner._star1RT = &banner._star1->gameObject();
    banner._star2RT = &banner._star2->gameObject();
    banner._star3RT = &banner._star3->gameObject();
    // The tutorial's closing line, in two lines where one would be too wide.
    const float lineWidth = std::min(layout.size.x - 0.8f, 9.0f);
    banner._tutorialText = &BuildLabel(engine, &root, "TutorialLine", "", {0, -0.2f}, 0.45f, ScreenLayer::kOverlay);
    banner._tutorialText->SetCatalogueText(ScreenTexts::kTutorialDone, lineWidth);
    return banner;
}

TextLabel& BuildTextBanner(Engine& engine, GameObject* parent, const std::string& name, const std::string& text,
                           const std::string& ribbon) {
    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const BannerPlace place = PlaceBanner(Tr(text), 0.8f, 0, layout);
    TextLabel& label = BuildLabel(engine, parent, name, text, {place.x, 2.4f}, place.font, ScreenLayer::kOverlay);
    label.color = kBannerColor;
    UIBannerFit& fit = label.gameObject().AddComponent<UIBannerFit>();
    fit._label = &label;
    fit._placed = &label.gameObject();
    if (!ribbon.empty()) fit._ribbon = &AddRibbon(engine, label, ribbon);
    fit.Fit();  // to the words in the player's language
    return label;
}

UIStars& BuildStars(Engine& engine, GameObject* parent, const std::string& name, Vec2 cellPosition,
                    GameObject* buttonParent, Vec2 buttonPosition, float starSize, float buttonStarSize) {
    GameObject& cell = Child(engine, parent, name, cellPosition);
    UIStars& stars = cell.AddComponent<UIStars>();
    Image* inCell[3];
    Image* inButton[3];
    for (int k = 0; k < 3; ++k) {
        GameObject& o = Child(engine, &cell, "Star" + std::to_string(k + 1), {(float(k) - 1) * starSize * 1.1f, 0});
        inCell[k] = &AddStar(engine, o, starSize, ScreenLayer::kMenu + 3);
        inButton[k] = nullptr;
        if (buttonParent) {
            const float s = buttonStarSize > 0 ? buttonStarSize : starSize * 0.6f;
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
                           ScreenLayer::kMenu + 1);
    // It stands on the busy sand: a dark band behind it, fading with it.
    w.gameBy->backing = kSandBacking;

    // The menu buttons stand on the logo side, under the logo; on a narrow screen side by side
    // between the logo and the song table.
    w.buttonContainer = &engine.CreateObject("MenuButtons", w.root);
    const ScreenLayout layout = ScreenLayout::For(size);
    const float x = -size.x / 4;
    auto place = [&](int k) -> Vec2 {
        if (!layout.narrow) return {x, -1.3f - 1.1f * float(k)};
        // Two to a row; a third (the exit, on Windows) on the row under the logo's subtitle.
        const float spacing = size.x / 2 - 0.1f;
        return {k == 2 ? 0.0f : (k == 0 ? -spacing / 2 : spacing / 2), layout.MenuButtonsY() + (k == 2 ? 0.75f : 0.0f)};
    };
    w.calibrationButton =
        &BuildMenuButton(engine, w.buttonContainer, "CalibrationButton", ScreenTexts::kCalibrate, place(0));
    w.tutorialButton = &BuildMenuButton(engine, w.buttonContainer, "TutorialButton", ScreenTexts::kTutorial, place(1));
    w.exitButton = &BuildMenuButton(engine, w.buttonContainer, "ExitButton", ScreenTexts::kExit, place(2));
    if (layout.narrow)
        for (UIButtonTransparencyController* b : {w.calibrationButton, w.tutorialButton, w.exitButton}) {
            const float k = std::min(1.0f, (size.x / 2 - 0.3f) / 3.6f);
            b->transform().SetLocalScale(Vec3{k, k, 1});
        }

    w.upperMenu = &BuildUpperMenu(engine, w.root);
    w.pitchIndicator = &BuildPitchIndicator(engine, w.root);
    UIPitchIndicatorToggle& notes = BuildPitchIndicatorToggle(engine, &w.upperMenu->gameObject(), *w.pitchIndicator,
                                                              w.upperMenu->_privacyPolicyButton);
    UISteeringToggle& steering = BuildSteeringToggle(engine, &w.upperMenu->gameObject(), notes._button, !layout.narrow);
    w.language =
        &BuildLanguageButton(engine, &w.upperMenu->gameObject(), layout.narrow ? steering._button : notes._button);
    w.inGame = &BuildInGameOverlay(engine, w.root);
    w.bonuses = w.inGame->_bonuses;
    w.success = &BuildSuccessBanner(engine, w.root);
    w.failText = &BuildTextBanner(engine, w.root, "FailBanner", ScreenTexts::kFail, "art/ui/banner-fail.svg");
    w.cancelText = &BuildTextBanner(engine, w.root, "CancelBanner", ScreenTexts::kCancel, "art/ui/banner-fail.svg");
    w.runResult = &BuildRunResult(engine, w.root);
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
    c._runResult = w.runResult;
    c._logo = w.logo;
    c._gameBy = w.gameBy;
    return w;
}

}  // namespace puffkin
