#include "screens/GameScene.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelContainerSO.h"
#include "levels/SaveGame.h"
#include "pitch/MicrophonePitchDetector.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"
#include "platform/ui/ScrollList.h"
#include "screens/GameInstaller.h"
#include "screens/KeyboardControls.h"
#include "screens/MenuController.h"
#include "screens/ScreenLayout.h"
#include "screens/SongImport.h"
#include "screens/UIBonuses.h"
#include "screens/UICalibration.h"
#include "screens/UIController.h"
#include "screens/UILanguageButton.h"
#include "screens/UILevelCellView.h"
#include "screens/UILevelPause.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIMessageShade.h"
#include "screens/UIQuestion.h"
#include "screens/UIStars.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {

namespace {

// Geometry of a row, in world units (the list lays out at 100 units per world unit).
constexpr float kUnitsPerWorld = 100;
constexpr float kRowTopBand = UILevelCellView::cellHeigh / kUnitsPerWorld;  // the collapsed row
constexpr float kButtonHeight = 1.0f;
constexpr float kButtonGap = 0.2f;
constexpr float kButtonsTop = kRowTopBand + 0.15f;

constexpr float kTableMargin = 0.4f;

// A child laid out from the top of its parent's rectangle: anchor (ax, 1) offset by (dx, -dy).
GameObject& TopAnchored(GameObject& parent, const std::string& name, float ax, Vec2 size, float dx, float dy) {
    GameObject& obj = parent.CreateChild(name);
    auto& l = obj.AddComponent<LayoutRect>();
    l.SetAnchored({ax, 1.0f}, size, {dx, -dy});
    return obj;
}

}  // namespace

UILevelCellView& BuildLevelCellTemplate(Engine& engine) {
    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    // The row spans the table.
    const float width = std::max(3.0f, layout.TableRect().width());
    constexpr float kIndent = 0.25f;
    const float font = 0.4f;
    const float indexWidth = font * 1.8f;

    GameObject& root = engine.CreateTemplate("LevelCell");
    auto& rootLayout = root.AddComponent<LayoutRect>();
    rootLayout.anchorMin = {0, 1};
    rootLayout.anchorMax = {1, 1};
    rootLayout.offsetMin = {0, -kRowTopBand};
    rootLayout.offsetMax = {0, 0};
    auto& element = root.AddComponent<LayoutElement>();
    element.SetMinHeight(UILevelCellView::cellHeigh);
    auto& view = root.AddComponent<UILevelCellView>();
    view.layoutElement = &element;

    // Every other row gets a band behind it, as tall as the row is drawn.
    GameObject& background = root.CreateChild("Background");
    background.AddComponent<LayoutRect>().SetStretch(0, 0, 0, 0);
    auto& bg = background.AddComponent<Image>();
    bg.image = "art/ui/row-background.svg";
    bg.color = {0.03f, 0.14f, 0.28f, 0.45f};  // a dark band keeps the white titles readable over bright water
    bg.SetSortingOrder(ScreenLayer::kMenu + 1);
    view._background = &bg;

    // First line: number and name, left aligned; a name too long for the row is cut short.
    GameObject& index = TopAnchored(root, "Index", 0, {0.1f, font}, kIndent, 0.38f);
    auto& indexText = index.AddComponent<TextLabel>();
    indexText.fontSize = font;
    indexText.align = -1;
    indexText.color = {1, 0.93f, 0.7f, 1};
    indexText.SetSortingOrder(ScreenLayer::kMenu + 2);
    view._indexText = &indexText;

    GameObject& name = TopAnchored(root, "Name", 0, {0.1f, font}, kIndent + indexWidth, 0.38f);
    auto& nameText = name.AddComponent<TextLabel>();
    nameText.fontSize = font;
    nameText.align = -1;
    nameText.SetSortingOrder(ScreenLayer::kMenu + 2);
    view._nameText = &nameText;
    view._nameWidth = width - kIndent - indexWidth - 0.15f;
    view._nameFont = font;
    view._numberRoom = indexWidth;

    // Second line: each difficulty's name and its stars, small. Opened, the row shows a button per
    // difficulty below, each with the same stars at its right end.
    struct Difficulty {
        const char* name;
        UIStars** stars;
        Button** button;
    };
    const Difficulty difficulties[] = {
        {LevelContainerSO::DifficultyName(LevelContainerSO::Difficulty::Kids), &view._starKids, &view._kidsButton},
        {LevelContainerSO::DifficultyName(LevelContainerSO::Difficulty::Normal), &view._starNormal,
         &view._normalButton},
        {LevelContainerSO::DifficultyName(LevelContainerSO::Difficulty::Maestro), &view._starMaestro,
         &view._maestroButton},
    };
    // The three groups share the row's width: stars shrink before the names would.
    const float room = width - 2 * kIndent;
    float label = ScreenLayout::kMinText;
    float labels = 0;
    for (const Difficulty& d : difficulties) labels += TextLineWidth(d.name, label);
    // Where even the smallest stars and gaps leave too little room (a tall narrow window), the
    // names shrink too: such a window is many pixels tall for its width, so they stay readable.
    const float leastBeside = 3 * 0.1f + 9 * 0.2f * 1.1f + 2 * 0.15f;
    if (labels + leastBeside > room) {
        const float k = std::max(0.6f, (room - leastBeside) / labels);
        label *= k;
        labels *= k;
    }
    const float star = std::clamp((room - labels - 3 * 0.1f - 2 * 0.25f) / (3 * 3 * 1.1f), 0.2f, 0.3f);
    const float gap = std::clamp((room - labels - 3 * 0.1f - 9 * star * 1.1f) / 2, 0.15f, 0.6f);
    const float buttonWidth = std::min(6.0f, width - 0.8f);
    const float buttonStar = 0.3f;
    float x = kIndent;
    for (int k = 0; k < 3; ++k) {
        const Difficulty& d = difficulties[k];
        GameObject& slot = TopAnchored(root, std::string(d.name) + "Slot", 0.5f, {buttonWidth, kButtonHeight}, 0,
                                       kButtonsTop + kButtonHeight * 0.5f + float(k) * (kButtonHeight + kButtonGap));
        // The caption is centred in the part of the button left of its stars.
        const float starsLeft = buttonWidth * 0.5f - 0.3f - buttonStar * 3.3f;
        Button& button = BuildButton(engine, &slot, std::string(d.name) + "Button", "art/ui/difficulty-button.svg",
                                     {0, 0}, {buttonWidth, kButtonHeight}, d.name, ScreenLayer::kMenu + 3);
        if (GameObject* caption = button.gameObject().FindChild("Caption")) {
            const float captionWidth = TextLineWidth(d.name, caption->GetComponent<TextLabel>()->fontSize);
            const float left = -buttonWidth * 0.5f + 0.3f;
            if (captionWidth < starsLeft - left)
                caption->transform().SetLocalPosition(Vec3{std::min(0.0f, (left + starsLeft) * 0.5f), 0, 0});
        }
        *d.button = &button;
        // The best figures as a second line under the difficulty's name, on the button with its
        // stars; the row view moves the name up when there are figures to show.
        TextLabel& best = BuildLabel(engine, &button.gameObject(), std::string(d.name) + "Best", "", {0, -0.22f}, 0.2f,
                                     ScreenLayer::kMenu + 4);
        best.color = {0.1f, 0.15f, 0.3f, 1};
        view._bestTexts[k] = &best;

        const float labelWidth = TextLineWidth(d.name, label);
        GameObject& tag = TopAnchored(root, std::string(d.name) + "Label", 0, {0.1f, label}, x, 0.88f);
        auto& tagText = tag.AddComponent<TextLabel>();
        tagText.SetText(d.name);
        tagText.fontSize = label;
        tagText.align = -1;
        tagText.color = {0.8f, 0.9f, 1.0f, 1};
        tagText.SetSortingOrder(ScreenLayer::kMenu + 2);
        x += labelWidth + 0.1f;
        const float groupWidth = star * 3.3f;
        GameObject& group =
            TopAnchored(root, std::string(d.name) + "RowStars", 0, {groupWidth, star}, x + groupWidth * 0.5f, 0.88f);
        *d.stars = &BuildStars(engine, &group, std::string(d.name) + "Stars", {0, 0}, &button.gameObject(),
                               {buttonWidth * 0.5f - 0.3f - buttonStar * 1.65f, 0}, star, buttonStar);
        x += groupWidth + gap;
    }
    return view;
}

LevelTable BuildLevelTable(Engine& engine, GameObject* parent) {
    LevelTable t;
    GameObject& obj = engine.CreateObject("LevelTable", parent);
    auto& layout = obj.AddComponent<LayoutRect>();
    const ScreenLayout screen = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const Vec2 size = ScreenService::ScreenSizeWorld();
    if (screen.narrow) {
        // The lower part of the screen, under the logo and the menu buttons.
        const Rect r = screen.TableRect();
        layout.anchorMin = {0, 0};
        layout.anchorMax = {1, 0};
        layout.offsetMin = {r.xMin + size.x / 2, r.yMin + size.y / 2};
        layout.offsetMax = {r.xMax - size.x / 2, r.yMax + size.y / 2};
    } else {
        // The right half of the screen, below the top edge and above the bottom one.
        layout.anchorMin = {0.5f, 0};
        layout.anchorMax = {1, 1};
        layout.offsetMin = {kTableMargin, 0.5f};
        layout.offsetMax = {-kTableMargin, -0.5f};
    }
    // It slides in and out and parks above the screen: the screen controller places it on a resize.
    layout.followsResize = false;
    layout.Apply();
    // One dark glass behind the whole list: every row reads on water, sand and coral alike.
    GameObject& glass = obj.CreateChild("Backing");
    glass.AddComponent<LayoutRect>().SetStretch(0, 0, 0, 0);
    auto& backing = glass.AddComponent<Image>();
    backing.image = "art/ui/row-background.svg";
    backing.color = {0.02f, 0.1f, 0.2f, 0.4f};
    backing.SetSortingOrder(ScreenLayer::kMenu);
    auto& list = obj.AddComponent<ScrollList>();
    list.unitsPerWorld = kUnitsPerWorld;
    list.spacing = 10;
    list.paddingTop = 10;
    list.paddingBottom = 10;
    auto& table = obj.AddComponent<UILevelsTable>();
    table._scrollList = &list;
    t.cellTemplate = &BuildLevelCellTemplate(engine);
    table._levelCellTemplate = t.cellTemplate;
    t.table = &table;
    t.list = &list;
    return t;
}

GameScene BuildGameScene(Engine& engine, const GameplayContent& content, IPreferenceStore& store,
                         const GameSceneOptions& options) {
    // Before any widget: each is sized to its text in the player's language.
    Translation::Use(ChooseLanguage(store, options.systemLanguages));
    GameScene scene;
    scene.gameplay = BuildGameplayScene(engine, content, store);
    // A tall screen keeps the Puffkin and the logo higher up, over the song table.
    if (scene.gameplay.puffkin)
        scene.gameplay.puffkin->_initialRelativeShift = ScreenLayout::For(ScreenService::ScreenSizeWorld()).avatarShift;
    if (options.scenery) {
        scene.scenery = BuildScenery(engine);
        AddPuffkinAnimations(scene.gameplay.puffkin->gameObject());
    }

    GameObject& screens = engine.CreateObject("Screens");
    scene.levelTable = BuildLevelTable(engine, &screens);
    scene.widgets = BuildScreenWidgets(engine, &screens, scene.levelTable.table);
    UIController& ui = *scene.widgets.controller;
    ui._levelTable = scene.levelTable.table;
    // The bonus row slides and parks above the screen as well.
    if (scene.widgets.bonuses && scene.widgets.bonuses->_rectTransform)
        scene.widgets.bonuses->_rectTransform->followsResize = false;
    ui._isWindows = options.isWindows;
    if (options.analytics) ui.SetAnalytics(options.analytics);
    if (scene.widgets.upperMenu && !options.privacyPolicyUrl.empty())
        scene.widgets.upperMenu->_privacyPolicyUrl = options.privacyPolicyUrl;

    GameObject& menuObject = engine.CreateObject("MenuController", &screens);
    auto& sound = menuObject.AddComponent<AudioSource>();
    auto& menu = menuObject.AddComponent<MenuController>();
    menu._audioSource = &sound;
    for (const char* clip : {"sounds/impact-1.ogg", "sounds/impact-2.ogg", "sounds/impact-3.ogg"})
        if (ClipPtr c = engine.Clips().Load(clip)) menu._hit.push_back(c);
    menu._explode = engine.Clips().Load("sounds/inflate.ogg");
    scene.menu = &menu;

    // The microphone line of the title, above the maker credit.
    const Rect screen = ScreenService::ScreenRectWorld();
    TextLabel& notice = BuildLabel(engine, scene.widgets.root, "MicrophoneNotice", "", {0, screen.yMin + 1.15f}, 0.34f,
                                   ScreenLayer::kMenu + 10);
    notice.color = {1.0f, 0.82f, 0.45f, 1};
    notice.backing = {0.03f, 0.14f, 0.28f, 0.7f};  // over the sand
    ui._micNotice = &notice;
    // Over a level that waits for its lost microphone.
    TextLabel& lost = BuildTextBanner(engine, scene.widgets.root, "MicrophoneLostBanner", ScreenTexts::kMicrophoneLost,
                                      "art/ui/banner-fail.svg");
    ui._micLostHint = &BuildLabel(engine, &lost.gameObject(), "MicrophoneLostHint", ScreenTexts::kMicrophoneLostHint,
                                  {0, -1.2f}, 0.34f, ScreenLayer::kOverlay);
    ui._micLost = &lost;

    if (options.userSongs) {
        GameObject& importObject = engine.CreateObject("SongImport", &screens);
        auto& import = importObject.AddComponent<SongImport>();
        import._gameController = scene.gameplay.controller;
        import._store = options.userSongs;
        import._table = scene.levelTable.table;
        import._firstUserSong = options.builtInSongs;
        import._geometry.SetPadding(content.settings.relativeVerticalPadding);
        // In the middle of the screen over a shade: no button beneath it takes a touch until it
        // is closed, whatever the screen's shape.
        UIMessageShade& shade = BuildMessageShade(engine, scene.widgets.root, ScreenLayer::kDialog + 40);
        scene.importShade = &shade;
        for (int i = 0; i < 4; ++i) {
            TextLabel& line =
                BuildLabel(engine, scene.widgets.root, "ImportMessage" + std::to_string(i), "",
                           {0, 0.75f - 0.45f * float(i)}, i == 0 ? 0.42f : 0.32f, ScreenLayer::kDialog + 40);
            shade._lines.push_back(&line.gameObject());
            line.color = i == 0 ? Color{1.0f, 0.95f, 0.6f, 1} : Color{1, 1, 1, 0.95f};
            line.backing = {0.03f, 0.14f, 0.28f, 0.7f};  // over the sand
            import._lines.push_back(&line);
        }
        scene.songImport = &import;
    }

    UILevelPause& pause = BuildLevelPause(engine, scene.widgets.root);
    pause._inGame = scene.widgets.inGame;
    scene.pause = &pause;

    if (options.keyboard) {
        GameObject& keys = engine.CreateObject("KeyboardControls", &screens);
        auto& ring = keys.AddComponent<FocusRing>();
        ring.color = {1.0f, 0.9f, 0.35f, 0.95f};
        ring.SetSortingOrder(ScreenLayer::kDialog + 50);
        auto& keyboard = keys.AddComponent<KeyboardControls>();
        keyboard._uiController = &ui;
        keyboard._menuController = &menu;
        keyboard._gameController = scene.gameplay.controller;
        keyboard._ring = &ring;
        keyboard._pause = &pause;
        keyboard._songImport = scene.songImport;
        scene.keyboard = &keyboard;
    }

    GameObject& installerObject = engine.CreateObject("GameInstaller");
    auto& installer = installerObject.AddComponent<GameInstaller>();
    installer._gameController = scene.gameplay.controller;
    installer._puffkin = scene.gameplay.puffkin;
    installer._menuController = &menu;
    installer._uiController = &ui;
    installer._pitchDetector = scene.gameplay.pitchDetector;
    installer._saveGame = scene.gameplay.saveGame;
    installer._piano = scene.gameplay.piano;
    installer.InstallBindings(engine.Injection());
    scene.installer = &installer;
    // Wired now rather than at the first frame: a service the scene lacks stops the build with
    // the component, its object and the service named (a WiringError), before anything runs.
    engine.InjectAll();
    return scene;
}

// ---- the flow as the player sees it ----

const char* FlowStateName(FlowState state) {
    switch (state) {
    case FlowState::Start: return "start";
    case FlowState::Intro: return "intro";
    case FlowState::Title: return "title";
    case FlowState::CalibrationQuestion: return "calibration question";
    case FlowState::FirstCalibration: return "first calibration";
    case FlowState::TutorialQuestion: return "tutorial question";
    case FlowState::Menu: return "menu";
    case FlowState::MenuCalibration: return "menu calibration";
    case FlowState::Playing: return "playing";
    case FlowState::LevelOver: return "level over";
    }
    return "?";
}

FlowState FlowProbe::Sample() {
    const UIController* ui = _scene.widgets.controller;
    const GameController* game = _scene.gameplay.controller;
    if (!ui || !game) return _state;
    FlowState next = _state;

    const UIQuestion* question = ui->question();
    const UICalibration* calibration = ui->calibration();
    const UILevelsTable* table = ui->levelTable();
    const Button* play = ui->playButton();
    const auto active = [](const Component* c) { return c && c->gameObject().activeInHierarchy(); };
    const bool banner = active(ui->successText()) || active(ui->failText()) || active(ui->cancelText());

    if (question && question->isWaitingForAnswer()) {
        if (question->question() == UIQuestion::kCallibration) next = FlowState::CalibrationQuestion;
        else if (question->question() == UIQuestion::kTutorial) next = FlowState::TutorialQuestion;
    } else if (calibration && calibration->isOpen()) {
        next = _menuReached ? FlowState::MenuCalibration : FlowState::FirstCalibration;
    } else if (banner) {
        next = FlowState::LevelOver;
    } else if (game->isRunning()) {
        next = FlowState::Playing;
    } else if (active(play)) {
        next = FlowState::Title;
    } else if (active(table) && !table->gameObject().engine().Tweens().IsTweening(table->gameObject()) &&
               std::fabs(table->transform().position().y - table->originalPosition().y) < 1e-3f) {
        next = FlowState::Menu;
    } else if (_state == FlowState::Start && ui->logo() && ui->logo()->titleLeft() &&
               ui->gameObject().engine().Tweens().IsTweening(ui->logo()->titleLeft()->gameObject())) {
        next = FlowState::Intro;  // the title pieces are flying in
    }
    if (next != _state) {
        _state = next;
        _history.push_back(next);
        if (next == FlowState::Menu) _menuReached = true;
    }
    return _state;
}

std::vector<std::string> FlowProbe::historyNames() const {
    std::vector<std::string> names;
    names.reserve(_history.size());
    for (FlowState s : _history) names.emplace_back(FlowStateName(s));
    return names;
}

}  // namespace puffkin
