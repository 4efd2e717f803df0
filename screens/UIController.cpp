/*
 * Switches the title, in-level and result widgets on and off and keeps them in place as the window
 * changes size. Init sets the starting visibility, initialises the screens and only then records
 * which object stands where for which screen rectangle. The resize event and Update both go
 * through OnScreenResized, which hands outdated placements to Place. Place may refuse while a
 * slide or a level holds the object, and the next frame tries again. Banners are shown first and
 * then moved off the avatar from a remembered resting height.
 */
#include "screens/UIController.h"

#include <algorithm>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/audio/Microphone.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TextMetrics.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Analytics.h"
#include "screens/ScreenLayout.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIInGame.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UIRunResult.h"
#include "screens/UISoundBar.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {

namespace {
// Accepts null, so callers can pass widgets the scene leaves out.
void SetObjectActive(Component* c, bool active) {
    if (c) c->gameObject().SetActive(active);
}
}  // namespace

UIController::UIController() = default;
UIController::~UIController() = default;

void UIController::Inject(Container& c) {
    c.Require(_puffkin, *this);
    c.Require(_gameController, *this);
    if (!_analytics) _analytics = c.Optional<Analytics>();  // SetAnalytics may have set one
}

// Falls back on an instance made at the first need and kept for later calls, so callers need no
// null test. One that is set afterwards takes over, because the member is checked each time.
Analytics& UIController::analytics() {
    if (_analytics) return *_analytics;
    if (!_run.ownAnalytics) _run.ownAnalytics = std::make_shared<Analytics>(std::string());
    return *_run.ownAnalytics;
}

void UIController::ApplyVisibilityDefaults() {
    if (_run.defaultsApplied) return;
    _run.defaultsApplied = true;
    SetObjectActive(_levelTable, true);
    SetObjectActive(_logo, true);
    SetObjectActive(_calibration, false);
    _buttonContainer->SetActive(true);

    // Not interactable and fully transparent is the hidden state these buttons expect. Their Show
    // returns early when the button is already interactable, so leaving the flag on would keep
    // them invisible.
    for (UIButtonTransparencyController* b : {_calibrationButton, _tutorialButton, _exitButton}) {
        if (b->button()) b->button()->interactable = false;
        b->SetAlpha(0);
    }
    // The exit button and the upper menu exclude each other: one is for Windows, the other for the
    // rest.
    SetObjectActive(_exitButton, _isWindows);

    SetObjectActive(_successText, false);
    SetObjectActive(_failText, false);
    SetObjectActive(_cancelText, false);
    SetObjectActive(_upperButtonContainer, !_isWindows);
    SetObjectActive(_micNotice, false);
    SetObjectActive(_micLost, false);

    if (_exitButton->button() && !_run.exitClick.connected())
        _run.exitClick = _exitButton->button()->onClick.Subscribe([this] { ExitGame(); });
}

void UIController::OnDestroy() {
    // Both callbacks use this object, so they are cut before it goes.
    _run.resized.Disconnect();
    _run.exitClick.Disconnect();
}

void UIController::Init() {
    ApplyVisibilityDefaults();
    // The defaults carry their own guard. The rest must run once, since the placements below rely
    // on widgets standing where this pass puts them.
    if (_run.isInited) return;
    _run.isInited = true;
    _logo->Init();
    if (_levelTable) _levelTable->Init();
    _calibration->Init();
    _question->Init();
    _inGame->Init();
    _upperButtonContainer->Init();

    const float H = ScreenService::ScreenSizeWorld().y;
    Transform& t = _playButton->transform();
    // The button's height follows the avatar's starting shift, a share of the screen height: 0.1
    // on a screen 10 high gives y 1.
    t.SetPosition(Vec3{t.position().x, H * _puffkin->initialRelativeShift(), 0});

    SetObjectActive(_upperButtonContainer, false);
    _gameBy->gameObject().SetActive(false);
    _gameBy->SetAlpha(0);

    // From here on the resting positions are known, so a new window size can move them.
    TrackPlacements();
    if (!_run.resized.connected())
        _run.resized = engine().onScreenResized.Subscribe([this](int, int) { OnScreenResized(); });
}

void UIController::ShowSuccess() {
    analytics().LevelComplete(_gameController->currentLevelName());
    _successText->Show();
    KeepClearOfAvatar(_successText->gameObject());
    _runResult->Show(true);
    _inGame->ShowMenu();
}

void UIController::ShowFail() {
    analytics().LevelFail(_gameController->currentLevelName());
    SetObjectActive(_failText, true);
    KeepClearOfAvatar(_failText->gameObject());
    _runResult->Show(false);
    _inGame->ShowMenu();
}

// Unlike success and failure, a cancelled run reports nothing to analytics and shows no run
// result.
void UIController::ShowCancel() {
    SetObjectActive(_cancelText, true);
    KeepClearOfAvatar(_cancelText->gameObject());
    _inGame->ShowMenu();
}

namespace {
// Everything a subtree draws, shown now or later (stars that pop in).
void AddBounds(const GameObject& o, Rect& r, bool& any) {
    for (const auto& c : o.components())
        if (const auto* pic = dynamic_cast<const Renderer*>(c.get())) {
            const Rect b = pic->bounds();
            // The first rectangle replaces the zero one instead of joining it. Otherwise a picture
            // spanning x 3 to 5 would give bounds from 0 to 5.
            r = any ? Rect{std::min(r.xMin, b.xMin), std::min(r.yMin, b.yMin), std::max(r.xMax, b.xMax),
                           std::max(r.yMax, b.yMax)}
                    : b;
            any = true;
        }
    for (const auto& child : o.children()) AddBounds(*child, r, any);
}
}  // namespace

// Moves a banner straight up or down until it clears the avatar, by the shorter way that fits.
// With the avatar hidden the banner is not touched.
void UIController::KeepClearOfAvatar(GameObject& banner) {
    if (!_puffkin->gameObject().activeInHierarchy()) return;
    Transform& t = banner.transform();
    // The height at the first call is remembered per object and used as the base ever after.
    // Starting from the current height would add up the shifts of successive runs.
    auto rest = std::find_if(_run.bannerRestY.begin(), _run.bannerRestY.end(),
                             [&](const auto& p) { return p.first == banner.id(); });
    if (rest == _run.bannerRestY.end())
        rest = _run.bannerRestY.insert(_run.bannerRestY.end(), {banner.id(), t.position().y});
    // Back to rest before measuring, because the bounds below are taken where the banner stands
    // now.
    t.SetPosition(Vec3{t.position().x, rest->second, t.position().z});

    const ScreenLayout layout = ScreenLayout::For(ScreenService::ScreenSizeWorld());
    const Vec3 p = _puffkin->transform().position();
    const float half = layout.AvatarHalfWidth();
    // The avatar counts as a box 0.85 times as high as it is wide: a half width of 1 gives 2 by
    // 1.7.
    const Rect fish{p.x - half, p.y - half * 0.85f, p.x + half, p.y + half * 0.85f};
    Rect r{};
    bool any = false;
    AddBounds(banner, r, any);
    if (!any || !r.Overlaps(fish)) return;
    const Rect screen = ScreenService::ScreenRectWorld();
    std::vector<Rect> buttons;
    for (const Button* b : {_inGame->replayButton(), _inGame->quitButton()})
        if (b) buttons.push_back(b->HitRect());
    constexpr float kGap = 0.2f;
    // Tells whether the banner, shifted by dy, stays 0.2 inside the top and bottom edges and
    // overlaps neither menu button.
    auto fits = [&](float dy) {
        const Rect m{r.xMin, r.yMin + dy, r.xMax, r.yMax + dy};
        if (m.yMax > screen.yMax - kGap || m.yMin < screen.yMin + kGap) return false;
        for (const Rect& b : buttons)
            if (m.Overlaps(b)) return false;
        return true;
    };
    // With the avatar spanning y -1 to 1 and the banner 0.5 to 1.5, up is 1.2 - 0.5 = 0.7 and down
    // is -1.2 - 1.5 = -2.7, so up wins if it fits.
    const float up = fish.yMax + kGap - r.yMin, down = fish.yMin - kGap - r.yMax;
    const bool canUp = fits(up), canDown = fits(down);
    // No room either way: the banner stays at its resting height.
    if (!canUp && !canDown) return;
    const float dy = canUp && (!canDown || up < -down) ? up : down;
    t.SetPosition(Vec3{t.position().x, rest->second + dy, t.position().z});
}

void UIController::HideSuccessFailCancel() {
    SetObjectActive(_failText, false);
    SetObjectActive(_successText, false);
    SetObjectActive(_cancelText, false);
    _runResult->Hide();
    _inGame->HideMenu();
}

float UIController::playButtonAlpha() const { return _playButtonImage ? _playButtonImage->alpha() : 0.0f; }

void UIController::ShowPlayButton(bool animated) {
    auto& tweens = engine().Tweens();
    // A fade out still running would switch the button off when it completes, after it has been
    // shown again.
    if (_run.playFadeTween) tweens.Cancel(_run.playFadeTween);
    _run.playFadeTween = 0;
    _playButton->gameObject().SetActive(true);
    Image* image = _playButtonImage;
    // Without a voice the game cannot be played: the title says so beside the play button.
    TextLabel* notice = nullptr;
    if (_micNotice) {
        const std::string text = MicrophoneNoticeText(engine().Microphone());
        _micNotice->gameObject().SetActive(!text.empty());
        if (!text.empty()) {
            // In as many lines as the screen's width needs, its last line just above the credit.
            const Rect screen = ScreenService::ScreenRectWorld();
            // Leaves 0.6 free on either side: a screen 10 wide wraps the text at 8.8.
            const std::string lines = WrapText(text, _micNotice->fontSize, screen.width() - 1.2f);
            _micNotice->SetText(lines);
            const float height = TextExtent(lines, _micNotice->fontSize).y;
            Transform& t = _micNotice->transform();
            // The centre rises with half the height, so the lower edge stays 0.98 above the
            // screen's bottom. With the bottom at -5 and a text 1 high, the centre is at -3.52.
            t.SetPosition(Vec3{t.position().x, screen.yMin + 0.98f + height / 2, t.position().z});
            notice = _micNotice;
        }
    }
    // Without animation the opacity is set to 1 outright, which also undoes what an earlier fade
    // out left behind.
    const float start = animated ? 0.0f : 1.0f;
    if (image) image->SetAlpha(start);
    if (notice) notice->SetAlpha(start);
    if (animated && (image || notice))
        _run.playFadeTween = tweens
                                 .Value(&gameObject(), 0.0f, 1.0f, 1.0,
                                        [image, notice](float a) {
                                            if (image) image->SetAlpha(a);
                                            if (notice) notice->SetAlpha(a);
                                        })
                                 .SetEase(Ease::InOutSine)
                                 .id();
}

// An empty result tells ShowPlayButton to keep the line hidden, which is the case whenever the
// microphone is recording.
std::string UIController::MicrophoneNoticeText(const IMicrophone& mic) {
    if (mic.IsRecording()) return {};
    return mic.UnavailableNotice();
}

void UIController::HidePlayButton(bool animated) {
    auto& tweens = engine().Tweens();
    // A fade still running would otherwise keep writing the opacity after the button has gone.
    if (_run.playFadeTween) tweens.Cancel(_run.playFadeTween);
    _run.playFadeTween = 0;
    GameObject& button = _playButton->gameObject();
    // The microphone line belongs to the title and leaves with the play button.
    SetObjectActive(_micNotice, false);
    if (animated || !_playButtonImage) {
        button.SetActive(false);
        return;
    }
    Image* image = _playButtonImage;
    _run.playFadeTween =
        tweens.Value(&gameObject(), image->alpha(), 0.0f, 0.25, [image](float a) { image->SetAlpha(a); })
            .SetEase(Ease::InOutSine)
            .OnComplete([&button] { button.SetActive(false); })
            .id();
}

void UIController::ShowUpperButtonContainer() {
    GameObject& menu = _upperButtonContainer->gameObject();
    menu.SetActive(!_isWindows);
    // The recorded original position belongs to the window size at Init, so the shift gathered
    // since is added: rest -8 and shift -2 make the target -10.
    engine().Tweens().MoveX(menu, _upperButtonContainer->originalPosition().x + _run.upperMenuShift, 0.5);
}

void UIController::HideUpperButtonContainer() {
    GameObject& menu = _upperButtonContainer->gameObject();
    const float W = ScreenService::ScreenSizeWorld().x;
    const float x = _upperButtonContainer->originalPosition().x + _run.upperMenuShift;
    // Slides out to the left by a tenth of the screen's width and is deactivated only at the end,
    // so the slide stays visible.
    engine().Tweens().MoveX(menu, x - W / 10, 0.5).OnComplete([&menu] { menu.SetActive(false); });
}

// ---- following the window's size ----

void UIController::TrackPlacements() {
    const Rect screen = ScreenService::ScreenRectWorld();
    _run.placements.clear();
    auto add = [&](GameObject* o, Follow f) {
        // Missing objects are left out here, which is why Place can use the pointer without a
        // test. The rectangle stored is the one the present position was made for.
        if (o) _run.placements.push_back({o, f, screen});
    };
    auto addComponent = [&](Component* c, Follow f) { add(c ? &c->gameObject() : nullptr, f); };
    addComponent(_levelTable, Follow::LevelTable);
    addComponent(_inGame->bonuses(), Follow::BonusRow);
    addComponent(_inGame->cancelButton(), Follow::LeftEdge);
    addComponent(_inGame->forwardButton(), Follow::RightEdge);
    addComponent(_upperButtonContainer, Follow::LeftEdge);
    addComponent(_logo, Follow::Scale);
    addComponent(_puffkin, Follow::Avatar);
    for (UIButtonTransparencyController* b : {_calibrationButton, _tutorialButton, _exitButton})
        addComponent(b, Follow::Scale);
    add(_calibration->_panel, Follow::CalibrationColumn);
    addComponent(_calibration->_lowestSoundBar, Follow::CalibrationColumn);
    addComponent(_calibration->_highestSoundBar, Follow::CalibrationColumn);
}

void UIController::OnScreenResized() {
    const Rect screen = ScreenService::ScreenRectWorld();
    // A refused placement keeps its old rectangle, so several size changes during one slide become
    // a single move: from width 16 through 20 to 24, a scaled widget moves by 24 / 16 = 1.5.
    for (Placement& p : _run.placements)
        if (!(p.placedFor == screen) && Place(p, screen)) p.placedFor = screen;
}

// True while some object still stands where an earlier screen rectangle put it.
bool UIController::isRelayoutPending() const {
    const Rect screen = ScreenService::ScreenRectWorld();
    for (const Placement& p : _run.placements)
        if (!(p.placedFor == screen)) return true;
    return false;
}

void UIController::Update() {
    if (_micLost) {
        const bool waiting = _gameController->pausedForMicrophone();
        if (_micLost->gameObject().activeSelf() != waiting) _micLost->gameObject().SetActive(waiting);
        // Fitted every frame while shown, so it follows a window resized during the wait.
        if (waiting) FitMicrophoneBanner();
    }
    // The engine lays out its rectangles after the resize report, and a sliding widget waits for
    // its slide to end: both are caught up here.
    if (_run.placements.empty()) return;
    OnScreenResized();
}

// True means finished for this screen, including when there was nothing to move. False leaves the
// placement outdated, to be tried again.
bool UIController::Place(Placement& p, const Rect& screen) {
    GameObject& o = *p.object;
    // Must come before the object's tweens or transform are used. Reporting it as placed stops the
    // retries.
    if (o.isDestroyed()) return true;
    if (engine().Tweens().IsTweening(o)) return false;  // finish the slide, then place
    const Rect& old = p.placedFor;
    Transform& t = o.transform();
    const Vec3 pos = t.position();
    switch (p.follow) {
    case Follow::Avatar:
        // In a level the game owns the avatar's place; it follows once back in the menus.
        if (_gameController->isRunning()) return false;
        [[fallthrough]];
    case Follow::Scale: {
        // Keeps the distance from the centre in proportion: from width 16 to 20, an object 4 off
        // centre goes to 5. An old width of zero leaves the distance unchanged. The height is not
        // scaled.
        const float k = old.width() > 0 ? screen.width() / old.width() : 1.0f;
        t.SetPosition(Vec3{screen.center().x + (pos.x - old.center().x) * k, pos.y, pos.z});
        return true;
    }
    case Follow::LeftEdge: {
        const float dx = screen.xMin - old.xMin;
        t.SetPosition(Vec3{pos.x + dx, pos.y, pos.z});
        // The menu's slides aim at its original position plus this shift. Without adding the move
        // here, the next show would bring it back to the old edge.
        if (&o == &_upperButtonContainer->gameObject()) _run.upperMenuShift += dx;
        return true;
    }
    case Follow::RightEdge: t.SetPosition(Vec3{pos.x + (screen.xMax - old.xMax), pos.y, pos.z}); return true;
    case Follow::LevelTable:
        if (_levelTable) _levelTable->FollowScreen();
        return true;
    case Follow::CalibrationColumn: {
        // Position and scale are computed from the new width alone, not from the old place, so
        // rounding does not build up over many resizes.
        const UICalibration::Column c = UICalibration::ColumnFor(screen.width());
        t.SetPosition(Vec3{screen.center().x + c.x, pos.y, pos.z});
        t.SetLocalScale(Vec3{c.scale, c.scale, 1});
        return true;
    }
    case Follow::BonusRow: {
        auto* layout = o.GetComponent<LayoutRect>();
        if (!layout) return true;
        // Shown while active; otherwise parked just above its resting place.
        const Vec2 rest = layout->LayoutRectWorld().center();
        // The same tenth of the screen height by which UIBonuses::Init raises the row.
        const float H = screen.height();
        t.SetPosition(Vec3{rest.x, o.activeSelf() ? rest.y : rest.y + H / 10, pos.z});
        return true;
    }
    }
    return true;
}

void UIController::FitMicrophoneBanner() {
    // The ribbon reaches beyond its text by this share; the hint hangs below at the same scale.
    constexpr float kRibbon = 1.45f;
    Transform& t = _micLost->transform();
    // The bounds include the current scale, so dividing by it recovers the width at scale 1. That
    // keeps the result steady from frame to frame: a width of 14.5 on a screen 10 wide gives 9.4 /
    // 14.5, about 0.65, and gives it again once applied.
    const float k = std::max(1e-3f, t.localScale().x);
    float widest = _micLost->bounds().width() * kRibbon;
    if (_micLostHint) widest = std::max(widest, _micLostHint->bounds().width());
    // Never enlarges beyond 1 and leaves 6 percent of the width free. The small floors prevent a
    // division by zero.
    const float fit = std::min(1.0f, 0.94f * ScreenService::ScreenSizeWorld().x / std::max(1e-3f, widest / k));
    if (fit != k) t.SetLocalScale(Vec3{fit, fit, 1});
}

void UIController::ExitGame() {
    // A page that stopped its own clock would leave the player a picture that answers nothing.
    if (engine().backend().CanQuit()) engine().System().Quit();
}

void UIController::AskToQuit() {
    // A request made while a question is open is dropped, and where quitting is impossible the
    // player is not asked at all.
    if (_question->isWaitingForAnswer() || !engine().backend().CanQuit()) return;
    _question->Show(
        UIQuestion::kQuit, [this] { ExitGame(); }, [] {});
}

// A scene reference added to this class needs a line here too, so that a copied controller works
// on its own widgets.
void UIController::RemapReferences(const CloneMap& map) {
    map.Remap(_levelTable);
    map.Remap(_calibration);
    map.Remap(_question);
    map.Remap(_buttonContainer);
    map.Remap(_inGame);
    map.Remap(_playButton);
    map.Remap(_playButtonImage);
    map.Remap(_calibrationButton);
    map.Remap(_tutorialButton);
    map.Remap(_exitButton);
    map.Remap(_upperButtonContainer);
    map.Remap(_successText);
    map.Remap(_failText);
    map.Remap(_cancelText);
    map.Remap(_runResult);
    map.Remap(_logo);
    map.Remap(_gameBy);
    map.Remap(_micNotice);
    map.Remap(_micLost);
    map.Remap(_micLostHint);
}

}  // namespace puffkin
