// The small widgets: fading menu buttons, the question panel, the top menu, the logo, the stars.
#include "tests/screens_widgets/WidgetFixture.h"

#include "platform/engine/TextMetrics.h"
#include "screens/ScreenLayout.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UIStars.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin::test {
namespace {

using FadingButtonTest = WidgetTest;

// Checks that being shown and being visible are separate: clicks follow isShown from the moment of
// the call, while the opacity follows the delay and the fade.
TEST_F(FadingButtonTest, ShowEnablesAtOnceAndFadesInAfterItsDelay) {
    Build();
    auto* b = ui.calibrationButton;
    int clicks = 0;
    b->button()->onClick += [&] { ++clicks; };
    ASSERT_FALSE(b->isShown());
    EXPECT_FLOAT_EQ(b->alpha(), 0);
    Click(b->button());
    EXPECT_EQ(clicks, 0) << "a hidden button takes no click";

    b->Show(0.5f);
    EXPECT_TRUE(b->isShown());
    // 27 frames here and one in Click make 28, still inside the delay of 30 frames.
    Seconds(0.45);
    EXPECT_FLOAT_EQ(b->alpha(), 0) << "the fade waits for its delay";
    Click(b->button());
    EXPECT_EQ(clicks, 1) << "clickable from the moment Show is called, whatever its opacity";
    // 33 more frames make 61, a little over half a second into the fade, so the opacity must be
    // somewhere in the middle. The 36 frames after that bring the fade to about 1.1 s, by when it
    // must be complete.
    Seconds(0.55);
    EXPECT_GT(b->alpha(), 0.2f);
    EXPECT_LT(b->alpha(), 0.8f);
    Seconds(0.6);
    EXPECT_FLOAT_EQ(b->alpha(), 1);
    EXPECT_FLOAT_EQ(b->_text->alpha(), 1) << "the caption follows the face";
}

TEST_F(FadingButtonTest, HideDuringFadeInFadesOutFromWhereItWas) {
    Build();
    auto* b = ui.tutorialButton;
    b->Show(0);
    Seconds(0.5);
    // The opacity is noted halfway through the fade-in, because the fade-out has to start from
    // this value and not jump to 1 or 0 first.
    const float reached = b->alpha();
    ASSERT_GT(reached, 0.1f);
    ASSERT_LT(reached, 0.9f);
    b->Hide(0);
    EXPECT_FALSE(b->isShown()) << "not clickable the moment Hide is called";
    Frames(2);
    EXPECT_LE(b->alpha(), reached);
    EXPECT_GT(b->alpha(), 0.0f);
    Seconds(0.55);
    EXPECT_FLOAT_EQ(b->alpha(), 0);

    // Asking for the state it is already in changes nothing.
    b->Hide(0);
    EXPECT_FALSE(b->isShown());
    b->Show(0);
    b->Show(5);
    // Had the second Show started over with its delay of 5 s, the button could not be fully opaque
    // after these 66 frames.
    Seconds(1.1);
    EXPECT_FLOAT_EQ(b->alpha(), 1) << "the second Show must not restart the fade with its delay";
}

TEST_F(FadingButtonTest, HideBeforeTheDelayEndsFadesOutFromTheOpacityItHad) {
    Build();
    auto* b = ui.calibrationButton;
    b->Show(0.5f);
    Seconds(0.2);
    b->Hide(0);
    // Show was called 102 frames, or 1.7 s, before the check. A fade-in that survived Hide would
    // have begun at 0.5 s and left the button visible by now.
    Seconds(1.5);
    EXPECT_FLOAT_EQ(b->alpha(), 0) << "the cancelled fade-in never starts";
}

using QuestionTest = WidgetTest;

TEST_F(QuestionTest, InitParksThePanelAboveTheScreenOnce) {
    Build(false);
    UIQuestion* q = ui.question;
    // Read before Init moves the panel, hence Build(false); afterwards the resting place is known
    // only through originalPosition.
    const float restY = Y(q);
    q->Init();
    EXPECT_FLOAT_EQ(q->originalPosition().y, restY);
    // The panel's centre goes half a screen height above the top edge. On a screen 10 units tall
    // centred on 0, that is 5 + 5 = 10.
    EXPECT_FLOAT_EQ(Y(q), ScreenRect().yMax + 0.5f * Screen().y);
    q->Init();
    EXPECT_FLOAT_EQ(q->originalPosition().y, restY) << "a second Init keeps the resting place";
}

TEST_F(QuestionTest, OkActionRunsOnlyAfterThePanelHasLeftAndAnsweringTwiceCountsOnce) {
    Build();
    UIQuestion* q = ui.question;
    int ok = 0, cancel = 0;
    // Starts as true so that the last check on it also fails if the action is not run at all.
    bool activeWhenCalled = true;
    q->Show(
        UIQuestion::kCallibration,
        [&] {
            ++ok;
            activeWhenCalled = q->gameObject().activeSelf();
        },
        [&] { ++cancel; });
    EXPECT_TRUE(q->gameObject().activeSelf());
    // question() gives the text as it was passed in, while the label holds the same text broken
    // into lines, so the two are compared separately.
    EXPECT_EQ(q->question(), UIQuestion::kCallibration);
    // Shown in lines that fit the panel, the same words.
    EXPECT_EQ(q->_questionText->text, WrapText(UIQuestion::kCallibration, q->_questionText->fontSize, q->_wrapWidth));
    EXPECT_LE(q->_questionText->bounds().width(), q->_wrapWidth);
    // After 15 frames the panel is near the lowest point of its overshoot; 18 frames later, at
    // 0.55 s, it must have settled exactly on its place.
    Seconds(0.25);
    EXPECT_NEAR(Y(q), q->originalPosition().y - 0.5f, 0.05f) << "drops past its place by 0.5";
    Seconds(0.3);
    EXPECT_FLOAT_EQ(Y(q), q->originalPosition().y);

    Click(q->_okButton);
    Click(q->_okButton);  // a second press while it leaves
    Click(q->_cancelButton);
    // The three clicks took a frame each, so this wait ends about 0.45 s after the first press,
    // with the panel still leaving. The next 12 frames take it past the end of the move.
    Seconds(0.4);
    EXPECT_EQ(ok, 0) << "the action waits for the panel to leave";
    Seconds(0.2);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(activeWhenCalled) << "the panel is deactivated before the action runs";
    EXPECT_FLOAT_EQ(Y(q), ScreenRect().yMax + 0.5f * Screen().y);
}

TEST_F(QuestionTest, CancelRunsTheCancelAction) {
    Build();
    UIQuestion* q = ui.question;
    int ok = 0, cancel = 0;
    q->Show(
        UIQuestion::kTutorial, [&] { ++ok; }, [&] { ++cancel; });
    Seconds(0.5);
    Click(q->_cancelButton);
    Seconds(0.6);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(cancel, 1);
    EXPECT_FALSE(q->gameObject().activeSelf());
}

TEST(QuestionTexts, AreTheFirstStartQuestions) {
    EXPECT_EQ(UIQuestion::kCallibration,
              "You are about to play for the first time. I recommend that you calibrate your voice range.");
    EXPECT_EQ(UIQuestion::kTutorial, "I also recommend you play the tutorial.");
}

using UpperMenuTest = WidgetTest;

TEST_F(UpperMenuTest, ParksToTheLeftAndOpensThePrivacyPageFromItsSetting) {
    Build(false);
    UIUpperMenu* menu = ui.upperMenu;
    const float restX = X(menu);
    // An address other than the default shows that the click reads this field when it opens the
    // page.
    menu->_privacyPolicyUrl = "https://example.org/puffkin-privacy";
    ui.controller->Init();
    EXPECT_FLOAT_EQ(menu->originalPosition().x, restX);
    // Parking moves the menu left by a quarter of the screen's width: with a screen 16 units wide,
    // 4 units.
    EXPECT_NEAR(X(menu), restX - 0.25f * Screen().x, 1e-4f);

    ui.controller->_isWindows = false;
    ui.controller->ShowUpperButtonContainer();
    Seconds(0.55);
    EXPECT_FLOAT_EQ(X(menu), restX);
    Click(menu->_privacyPolicyButton);
    ASSERT_EQ(backend.openedUrls().size(), 1u);
    EXPECT_EQ(backend.openedUrls()[0], "https://example.org/puffkin-privacy");
}

TEST(UpperMenuDefaults, PrivacyAddressIsTheShippedPage) {
    // Built without an engine or a scene, so the address can come only from the class's own
    // defaults.
    UIUpperMenu menu;
    EXPECT_EQ(menu._privacyPolicyUrl, UIUpperMenu::DefaultPrivacyPolicyUrl());
    EXPECT_TRUE(System::IsContentPageUrl(menu._privacyPolicyUrl)) << menu._privacyPolicyUrl;
    EXPECT_NE(menu._privacyPolicyUrl.find("privacy.html"), std::string::npos);
}

using LogoTest = WidgetTest;

// The layout rule around the avatar, with the title height the logo ended up with.
void ExpectLogoAroundTheAvatar(const UILogo& logo, const Puffkin& puffkin, float H) {
    // D is the avatar's inflated height and r its radius, both in world units. For example, with H
    // = 10 and a relative height of 0.4, D is 4 and r is 2: the title's inner edges lie at -1.8
    // and 1.8, and the subtitle's top is 2.1 below the avatar's centre.
    const float D = H * puffkin.explodeRelativeHeight();
    const float r = D / 2;
    const float y0 = H * puffkin.initialRelativeShift();
    const Rect left = logo.titleLeft()->bounds();
    const Rect right = logo.titleRight()->bounds();
    EXPECT_NEAR(left.height(), logo._titleRelativeHeight * D, 1e-4f);
    EXPECT_NEAR(left.xMax, -0.9f * r, 1e-4f);
    EXPECT_NEAR(right.xMin, 0.9f * r, 1e-4f);
    EXPECT_NEAR(left.center().y, y0, 1e-4f);
    EXPECT_NEAR(right.height(), left.height(), 1e-4f) << "the pieces keep their proportions";
    const Rect subLeft = logo.subtitleLeft()->bounds();
    const Rect subRight = logo.subtitleRight()->bounds();
    EXPECT_NEAR(subLeft.yMax, y0 - 1.05f * r, 1e-4f);
    EXPECT_NEAR(subLeft.xMin, left.xMin, 1e-4f);
    EXPECT_NEAR(subRight.xMax, right.xMax, 1e-4f);
    EXPECT_NEAR(subRight.center().y, subLeft.center().y, 1e-4f);
    EXPECT_LT(subLeft.xMax, subRight.xMin) << "the subtitle pieces do not overlap";
    // The stored positions must equal the current ones, so this helper has to be called before
    // anything moves the pieces.
    EXPECT_EQ(logo.titleLeftOriginalPosition(), logo.titleLeft()->transform().position().xy());
    EXPECT_EQ(logo.subtitleRightOriginalPosition(), logo.subtitleRight()->transform().position().xy());
    EXPECT_NEAR(logo.width(), right.xMax - left.xMin, 1e-4f);
}

TEST_F(LogoTest, PiecesAreLaidOutAroundTheInflatedAvatarOnce) {
    Build(false);
    UILogo* logo = ui.logo;
    logo->Init();  // the logo's own first start may already have done it; this must change nothing
    ASSERT_TRUE(logo->isInited());
    ExpectLogoAroundTheAvatar(*logo, *puffkin, Screen().y);

    // A layout that ran again on pieces already scaled could change their scale, so the scale is
    // compared across two further calls.
    const Vec3 scale = logo->titleLeft()->transform().localScale();
    ui.controller->Init();
    logo->Init();
    EXPECT_EQ(logo->titleLeft()->transform().localScale(), scale) << "laid out once";
}

TEST_F(LogoTest, ClassDefaultsMakeTheTitleAlmostAsTallAsTheAvatar) {
    Build(false);
    GameObject& root = engine.CreateObject("Plain");
    UILogo& plain = root.AddComponent<UILogo>();
    Sprite* pieces[4];
    for (Sprite*& p : pieces) {
        p = &engine.CreateObject("Piece", &root).AddComponent<Sprite>();
        p->size = {2, 1};
    }
    plain._titleLeft = pieces[0], plain._titleRight = pieces[1];
    plain._subtitleLeft = pieces[2], plain._subtitleRight = pieces[3];
    // The avatar has to be set before Init, since the title's height is a fraction of the avatar's
    // inflated height.
    plain.SetPuffkin(puffkin);
    plain.Init();
    EXPECT_FLOAT_EQ(plain._titleRelativeHeight, 0.95f) << "Init takes the fraction as it is";
    EXPECT_NEAR(pieces[0]->bounds().height(), 0.95f * Screen().y * puffkin->explodeRelativeHeight(), 1e-4f);
}

TEST(LogoFit, TitleHeightIsLoweredOnlyAsFarAsTheWidthNeeds) {
    // Pieces 2 : 1 around an avatar 2 units tall, inner edges 0.9 units from the centre: the
    // title spans 8 f + 1.8 units for a title height of f times the avatar's.
    struct Case {
        float maxWidth, expected;
    };
    // Solving 8 f + 1.8 = maxWidth gives each case. 20 would allow 2.275, so the wanted 0.85
    // stays; 8.6 allows exactly 0.85; 6.6 allows 0.6. 2.0 would allow just 0.025, and there the
    // result stops at a third of the wanted fraction, about 0.283.
    for (Case c : {Case{20, 0.85f}, Case{8.6f, 0.85f}, Case{6.6f, 0.6f}, Case{2.0f, 0.85f / 3}}) {
        const float f = UILogo::FittingTitleRelativeHeight(0.85f, {3.2f, 1.6f}, {3.2f, 1.6f}, 2, 0.9f, c.maxWidth);
        EXPECT_NEAR(f, c.expected, 1e-5f) << c.maxWidth;
    }
    EXPECT_FLOAT_EQ(UILogo::FittingTitleRelativeHeight(0.85f, {3.2f, 0}, {3.2f, 1.6f}, 2, 0.9f, 5), 0.85f)
        << "a piece without height leaves the fraction alone";
}

// The menu shows the logo on its left half, clear of the screen's edge; a logo wider than that
// fades out for good.
struct LogoScreenCase {
    int width, height;
    float titleRelativeHeight;  // 0: lowered to fit, anything below the drawn 0.85
};

class LogoFitTest : public WidgetTest, public ::testing::WithParamInterface<LogoScreenCase> {};

TEST_P(LogoFitTest, TheTitleFitsTheLogoSideOfTheMenu) {
    const LogoScreenCase c = GetParam();
    // The size must be set before Build, because the logo is laid out once and would keep the
    // fraction fitted to the earlier screen.
    backend.Resize(c.width, c.height);
    Build();
    const Vec2 screen = Screen();
    ASSERT_NEAR(screen.x / screen.y, float(c.width) / float(c.height), 1e-3f);
    UILogo* logo = ui.logo;
    // The logo gets half the screen's width less a margin on both sides; the last term only
    // absorbs rounding.
    EXPECT_LE(logo->width(), 0.5f * screen.x - 2 * ScreenLayout::kLogoMargin + 1e-4f);
    if (c.titleRelativeHeight > 0) EXPECT_FLOAT_EQ(logo->_titleRelativeHeight, c.titleRelativeHeight);
    else EXPECT_LT(logo->_titleRelativeHeight, 0.85f);
    ExpectLogoAroundTheAvatar(*logo, *puffkin, screen.y);
}

INSTANTIATE_TEST_SUITE_P(Screens, LogoFitTest,
                         ::testing::Values(LogoScreenCase{1920, 1080, 0}, LogoScreenCase{1024, 768, 0},
                                           LogoScreenCase{2560, 1080, 0.85f}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the sizes are joined with an x, as in 1920x1080.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(LogoTest, WidthIgnoresSubtitlesAndAlphaReachesEveryPiece) {
    Build();
    UILogo* logo = ui.logo;
    const float width = logo->width();
    // Moved far to the right on purpose: if width() counted the subtitles, it would now be many
    // units larger.
    logo->subtitleRight()->transform().SetPosition(Vec3{100, 0, 0});
    EXPECT_FLOAT_EQ(logo->width(), width);
    logo->SetAlpha(0.3f);
    for (Sprite* s : {logo->titleLeft(), logo->titleRight(), logo->subtitleLeft(), logo->subtitleRight()})
        EXPECT_FLOAT_EQ(s->alpha(), 0.3f);
}

TEST_F(WidgetTest, UnearnedStarsSitOnEmptyStarsAndBannersOnRibbons) {
    Build();
    GameObject& row = engine.CreateObject("Row");
    GameObject& button = engine.CreateObject("Button", &row);
    UIStars& stars = BuildStars(engine, &row, "Stars", {0, 0}, &button, {0, 0});
    // A sample from each place that draws stars: the row's cell, the button and the success
    // banner. Each star must own a child named Empty of the same size, so that the unlit star
    // appears exactly where the gold one is faded.
    for (Image* star : {stars._starInCell1, stars._starInButton3, ui.success->_star1, ui.success->_star3}) {
        GameObject* socket = star->gameObject().FindChild("Empty");
        ASSERT_NE(socket, nullptr);
        const Image* empty = socket->GetComponent<Image>();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->image, "art/ui/star-unlit.svg");
        EXPECT_LT(empty->sortingOrder(), star->sortingOrder()) << "drawn under the gold star";
        EXPECT_EQ(empty->size, star->size);
    }
    for (TextLabel* label : {ui.success->_text, ui.failText, ui.cancelText}) {
        GameObject* ribbon = label->gameObject().FindChild("Ribbon");
        ASSERT_NE(ribbon, nullptr) << label->text;
        const Image* picture = ribbon->GetComponent<Image>();
        ASSERT_NE(picture, nullptr);
        EXPECT_LT(picture->sortingOrder(), label->sortingOrder());
        // The ribbon must reach beyond the text it carries; its height is measured against the
        // font size, not the label's bounds.
        EXPECT_GT(picture->bounds().width(), label->bounds().width()) << label->text;
        EXPECT_GT(picture->bounds().height(), label->fontSize);
    }
}

TEST_F(WidgetTest, StarsLightUpToTheCountOnTheRowAndTheButton) {
    Build();
    GameObject& row = engine.CreateObject("Row");
    GameObject& button = engine.CreateObject("Button", &row);
    UIStars& stars = BuildStars(engine, &row, "Stars", {0, 0}, &button, {0, 0});
    struct Case {
        int stars;
        float a1, a2, a3;
    };
    // A lit star has opacity 1 and an unlit one 0.25. Counts out of range act as the nearest valid
    // one: 7 lights three stars and -1 none. The cases share one UIStars, so going from 7 to -1
    // also proves that lit stars go dark again.
    for (Case c : {Case{0, 0.25f, 0.25f, 0.25f}, Case{1, 1, 0.25f, 0.25f}, Case{2, 1, 1, 0.25f}, Case{3, 1, 1, 1},
                   Case{7, 1, 1, 1}, Case{-1, 0.25f, 0.25f, 0.25f}}) {
        stars.SetupStars(c.stars);
        EXPECT_FLOAT_EQ(stars._starInCell1->alpha(), c.a1) << c.stars;
        EXPECT_FLOAT_EQ(stars._starInCell2->alpha(), c.a2) << c.stars;
        EXPECT_FLOAT_EQ(stars._starInCell3->alpha(), c.a3) << c.stars;
        EXPECT_FLOAT_EQ(stars._starInButton1->alpha(), c.a1) << c.stars;
        EXPECT_FLOAT_EQ(stars._starInButton2->alpha(), c.a2) << c.stars;
        EXPECT_FLOAT_EQ(stars._starInButton3->alpha(), c.a3) << c.stars;
    }
}

}  // namespace
}  // namespace puffkin::test
