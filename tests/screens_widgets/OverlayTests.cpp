// The screen controller, the in-game overlay, the bonus row and the success banner.
#include "tests/screens_widgets/WidgetFixture.h"

#include "gameplay/Templates.h"
#include "platform/engine/TriggerArea.h"
#include "screens/UIBonus.h"
#include "screens/UIBonuses.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UICalibration.h"
#include "screens/UIInGame.h"
#include "screens/UILogo.h"
#include "screens/UIQuestion.h"
#include "screens/UISuccess.h"
#include "screens/UIUpperMenu.h"

namespace puffkin::test {
namespace {

// Each test calls Build itself, because songs and the beforeStart hook have to be in place before
// the scene comes up.
struct OverlayTest : WidgetTest {
    // The avatar touches a fresh bonus, as in a level.
    void PickBonus() {
        // Every call makes its own bonus, so several picks in a row count as separate ones. The
        // contact is reported by calling the handler directly, so the position does not have to
        // match the fish's.
        GameObject& bonus = engine.Instantiate(*scene.templates.bonus, Vec3{100, 100, 0});
        TriggerArea* area = bonus.GetComponentInChildren<TriggerArea>(true);
        // A failed ASSERT leaves just this helper: it keeps the null pointer from being
        // dereferenced below, but the calling test goes on.
        ASSERT_NE(area, nullptr);
        puffkin->OnTriggerEnter(*area);
    }
    void StartSong(int idx = 0) {
        // The level has to be chosen before Setup, which builds the row of slots for the current
        // level.
        gc->PlayLevel(idx, LevelContainerSO::Difficulty::Normal);
        ui.bonuses->Setup();
    }
};

TEST_F(OverlayTest, VisibilityDefaultsOffWindows) {
    // The flag goes in through the hook because the exit button's visibility is already settled
    // when Build returns. This test calls Init itself further down, so the first block of checks
    // sees the scene as it is before that.
    beforeStart = [this] { ui.controller->_isWindows = false; };
    Build(false);
    EXPECT_TRUE(ui.logo->gameObject().activeSelf());
    EXPECT_FALSE(ui.calibration->gameObject().activeSelf());
    EXPECT_TRUE(ui.buttonContainer->activeSelf());
    for (auto* b : {ui.calibrationButton, ui.tutorialButton, ui.exitButton}) {
        EXPECT_FALSE(b->isShown());
        EXPECT_FLOAT_EQ(b->alpha(), 0);
    }
    EXPECT_FALSE(ui.exitButton->gameObject().activeSelf());
    EXPECT_TRUE(ui.upperMenu->gameObject().activeSelf());
    EXPECT_FALSE(ui.success->gameObject().activeSelf());
    EXPECT_FALSE(ui.failText->gameObject().activeSelf());
    EXPECT_FALSE(ui.cancelText->gameObject().activeSelf());
    for (Button* b :
         {ui.inGame->quitButton(), ui.inGame->replayButton(), ui.inGame->forwardButton(), ui.inGame->cancelButton()})
        EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_FALSE(ui.bonuses->gameObject().activeSelf());

    ui.controller->Init();
    EXPECT_FALSE(ui.upperMenu->gameObject().activeSelf()) << "Init parks the top menu";
    EXPECT_FALSE(ui.gameBy->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(ui.gameBy->alpha(), 0);
    // The expected height is taken from the fish's own relative shift, so the check holds for
    // whatever screen size the fixture uses.
    EXPECT_FLOAT_EQ(Y(ui.playButton), Screen().y * puffkin->initialRelativeShift());
    Frames(2);
    EXPECT_FALSE(ui.upperMenu->gameObject().activeSelf()) << "a late first start must not undo Init";

    ui.controller->ShowUpperButtonContainer();
    EXPECT_TRUE(ui.upperMenu->gameObject().activeSelf());
    // The slide in is given time to finish before the hide starts. The hide is then sampled at 0.3
    // s, still active, and at 0.6 s, gone: the object may be switched off only once it has slid
    // out.
    Seconds(0.55);
    ui.controller->HideUpperButtonContainer();
    Seconds(0.3);
    EXPECT_TRUE(ui.upperMenu->gameObject().activeSelf());
    Seconds(0.3);
    EXPECT_FALSE(ui.upperMenu->gameObject().activeSelf());
    // The parked place is a tenth of the screen width to the left of the original position.
    EXPECT_NEAR(X(ui.upperMenu), ui.upperMenu->originalPosition().x - Screen().x / 10, 1e-4f);
}

TEST_F(OverlayTest, OnWindowsTheExitButtonQuitsAndTheTopMenuStaysOff) {
    beforeStart = [this] { ui.controller->_isWindows = true; };
    Build();
    EXPECT_TRUE(ui.exitButton->gameObject().activeSelf());
    ui.controller->ShowUpperButtonContainer();
    EXPECT_FALSE(ui.upperMenu->gameObject().activeSelf());
    // As long as the slide in gets in the test above, so a slide started on the inactive menu
    // would have moved it by now.
    Seconds(0.55);
    EXPECT_FLOAT_EQ(X(ui.upperMenu), ui.upperMenu->originalPosition().x) << "still moved";

    ui.exitButton->Show(0);
    Click(ui.exitButton->button());
    EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(OverlayTest, PlayButtonFadesInAndHidesEitherWay) {
    Build();
    ui.controller->ShowPlayButton(true);
    EXPECT_TRUE(ui.playButton->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(ui.controller->playButtonAlpha(), 0);
    Seconds(0.5);
    // The band is wide on purpose: it tells a running fade from one that has not begun or is
    // already over, without fixing its curve. The value is kept as the starting point for the fade
    // out.
    const float mid = ui.controller->playButtonAlpha();
    EXPECT_GT(mid, 0.2f);
    EXPECT_LT(mid, 0.8f);

    // The slow form fades out from where the fade-in had got to.
    ui.controller->HidePlayButton(false);
    // One frame is enough to tell the two cases apart: a fade out that began again at full opacity
    // would still be well above mid, which is at most 0.8 here.
    Frames(1);
    EXPECT_LT(ui.controller->playButtonAlpha(), mid);
    EXPECT_TRUE(ui.playButton->gameObject().activeSelf());
    Seconds(0.3);
    EXPECT_FALSE(ui.playButton->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(ui.controller->playButtonAlpha(), 0);

    // The two flags run opposite ways: true makes ShowPlayButton fade but HidePlayButton act at
    // once. No frame runs before the check, so the alpha has to be set within the call.
    ui.controller->ShowPlayButton(false);
    EXPECT_FLOAT_EQ(ui.controller->playButtonAlpha(), 1);
    ui.controller->HidePlayButton(true);
    EXPECT_FALSE(ui.playButton->gameObject().activeSelf()) << "true is the immediate form";
}

TEST_F(OverlayTest, BannersReportTheLevelToAnalyticsExceptCancel) {
    // The added song is the one at index 0, and StartSong plays it at Normal, which gives the "Ode
    // Normal" looked for in the log.
    AddSong("Ode", MakeLevel("C4\nE4\n"));
    Build();
    StartSong(0);
    ui.controller->ShowFail();
    EXPECT_TRUE(ui.failText->gameObject().activeSelf());
    EXPECT_TRUE(ui.inGame->replayButton()->gameObject().activeSelf());
    EXPECT_TRUE(ui.inGame->quitButton()->gameObject().activeSelf());
    EXPECT_NE(AnalyticsLog().find("\tlevel_fail\tOde Normal\n"), std::string::npos) << AnalyticsLog();

    ui.controller->HideSuccessFailCancel();
    EXPECT_FALSE(ui.failText->gameObject().activeSelf());
    EXPECT_FALSE(ui.inGame->replayButton()->gameObject().activeSelf());
    // The fail event from above is still in the log, so the whole text is compared: anything added
    // by the cancel banner would show.
    const std::string before = AnalyticsLog();
    ui.controller->ShowCancel();
    EXPECT_TRUE(ui.cancelText->gameObject().activeSelf());
    EXPECT_EQ(AnalyticsLog(), before) << "no event for a cancelled level";
    ui.controller->HideSuccessFailCancel();

    ui.controller->ShowSuccess();
    EXPECT_TRUE(ui.success->gameObject().activeSelf());
    EXPECT_NE(AnalyticsLog().find("\tlevel_complete\tOde Normal\n"), std::string::npos);

    // The current level changes while the last banner is still up, so it is hidden and shown
    // again. The tutorial is logged without a difficulty, and the earlier "Ode Normal" line cannot
    // satisfy this search.
    gc->PlayTutorial();
    ui.controller->HideSuccessFailCancel();
    ui.controller->ShowSuccess();
    EXPECT_NE(AnalyticsLog().find("\tlevel_complete\tTutorial\n"), std::string::npos);
}

TEST_F(OverlayTest, InGameButtonsDriveTheGameController) {
    Build();
    int cancelled = 0, restarted = 0, quitted = 0;
    gc->onCancelGame += [&] { ++cancelled; };
    gc->onRestartGame += [&] { ++restarted; };
    gc->onQuitGame += [&] { ++quitted; };
    StartSong(0);
    ui.inGame->ShowCancelButton();
    ui.inGame->ShowForwardButton();
    Frames(2);
    Click(ui.inGame->forwardButton());
    EXPECT_TRUE(gc->skipSoundHintsSet());
    EXPECT_TRUE(ui.inGame->forwardButton()->gameObject().activeSelf()) << "stays after a press";

    Click(ui.inGame->cancelButton());
    // The count is read two seconds later, so a cancel that is announced late or twice is covered
    // too.
    Seconds(2);
    EXPECT_EQ(cancelled, 1);

    ui.inGame->ShowMenu();
    EXPECT_FALSE(ui.inGame->forwardButton()->gameObject().activeSelf());
    EXPECT_FALSE(ui.inGame->cancelButton()->gameObject().activeSelf());
    Click(ui.inGame->replayButton());
    EXPECT_EQ(restarted, 1);
    Click(ui.inGame->quitButton());
    EXPECT_EQ(quitted, 1);
}

TEST_F(OverlayTest, BonusRowSlidesInAndOut) {
    Build();
    UIBonuses* row = ui.bonuses;
    ASSERT_TRUE(row->isInited());
    // After Build the row waits a tenth of the screen height above its original position, and it
    // slides between the two.
    EXPECT_NEAR(Y(row), row->originalPosition().y + Screen().y / 10, 1e-4f);
    ui.inGame->ShowBonuses();
    EXPECT_TRUE(row->gameObject().activeSelf());
    Seconds(0.55);
    EXPECT_FLOAT_EQ(Y(row), row->originalPosition().y);
    ui.inGame->HideBonuses();
    Seconds(0.3);
    EXPECT_TRUE(row->gameObject().activeSelf());
    Seconds(0.3);
    EXPECT_FALSE(row->gameObject().activeSelf());
    // The row is parked again at this point, so an Init that shifted it a second time would leave
    // it two tenths up instead of one.
    row->Init();
    EXPECT_NEAR(Y(row), row->originalPosition().y + Screen().y / 10, 1e-4f) << "Init runs once";
}

TEST_F(OverlayTest, BonusRowHasOneSlotPerBonusAndLightsThemInOrder) {
    // A plus sign marks a note that carries a bonus: this level has two, on E4 and the last C4, so
    // its row gets two slots. The other level has none.
    AddSong("two", MakeLevel("C4\n+E4\nG4\n+C4\n"));
    AddSong("none", MakeLevel("C4\nE4\n"));
    Build();
    ui.inGame->ShowBonuses();
    StartSong(0);
    EXPECT_NE(Log().find("Bonuses reseted: two Normal"), std::string::npos);
    const auto& slots = ui.bonuses->bonuses();
    ASSERT_EQ(slots.size(), 2u);
    const float w = slots[0]->_rectTransform->size().x;
    const Rect rowRect = ui.bonuses->_rectTransform->rect();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_FLOAT_EQ(slots[i]->alpha(), 0.25f);
        EXPECT_FALSE(slots[i]->isCollected());
        // Slots are packed from the row's left edge without gaps: the centre of the first lies
        // half a slot width in, that of the second one and a half.
        EXPECT_NEAR(X(slots[i]), rowRect.xMin + w * 0.5f + w * float(i), 1e-4f);
    }

    PickBonus();
    EXPECT_TRUE(slots[0]->isCollected());
    EXPECT_FLOAT_EQ(slots[0]->alpha(), 1);
    EXPECT_FALSE(slots[1]->isCollected());
    PickBonus();
    PickBonus();  // every slot lit: nothing changes
    EXPECT_TRUE(slots[1]->isCollected());

    // A replay starts with an unlit row.
    gc->RestartGame();
    ui.bonuses->Setup();
    Frames(1);
    // The list is fetched anew, since Setup has rebuilt the slots and the old pointers must not be
    // used.
    ASSERT_EQ(ui.bonuses->bonuses().size(), 2u);
    for (UIBonus* s : ui.bonuses->bonuses()) EXPECT_FLOAT_EQ(s->alpha(), 0.25f);
    // The list alone would not show leftovers: if the old objects stayed under the row, there
    // would be four children for two listed slots.
    EXPECT_EQ(ui.bonuses->_rectTransform->gameObject().childCount(), 2u) << "old slots are gone";

    StartSong(1);
    Frames(1);
    EXPECT_TRUE(ui.bonuses->bonuses().empty());
    EXPECT_EQ(ui.bonuses->_rectTransform->gameObject().childCount(), 0u);
}

TEST_F(OverlayTest, SuccessStarsFollowBonusesAndCleanRun) {
    AddSong("two", MakeLevel("C4\n+E4\nG4\n+C4\n"));
    AddSong("none", MakeLevel("C4\nE4\n"));
    Build();
    struct Case {
        int song;
        int picks;
        bool scraped;
        float star1, star3;
    };
    // The first star needs every bonus of the level: 1 of 2 leaves it at 0.25, while 0 of 0 counts
    // as complete. The third needs a run without sparks, whatever was picked. The fourth case
    // follows a scraped one and expects the third star lit, so a scrape must not carry over into
    // the next level.
    for (Case c : {Case{0, 2, false, 1, 1}, Case{0, 1, false, 0.25f, 1}, Case{0, 2, true, 1, 0.25f},
                   Case{1, 0, false, 1, 1}, Case{1, 0, true, 1, 0.25f}}) {
        StartSong(c.song);
        for (int i = 0; i < c.picks; ++i) PickBonus();
        if (c.scraped) puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, true);
        // 0.6 is neither the lit nor the unlit opacity, so any write to this star by the banner
        // would be noticed.
        ui.success->_star2->SetAlpha(0.6f);
        // The result is dropped: the call clears away earlier output. The first and third cases
        // log the same counter line, so an old one could otherwise satisfy the search below.
        Log();
        ui.controller->ShowSuccess();
        EXPECT_NE(Log().find("Bonus counter: " + std::to_string(c.picks) +
                             ", bonus count: " + std::to_string(c.song == 0 ? 2 : 0)),
                  std::string::npos);
        EXPECT_FLOAT_EQ(ui.success->_star1->alpha(), c.star1) << c.song << " " << c.picks;
        EXPECT_FLOAT_EQ(ui.success->_star3->alpha(), c.star3) << c.song << " " << c.scraped;
        EXPECT_FLOAT_EQ(ui.success->_star2->alpha(), 0.6f) << "the second star keeps its scene opacity";
        Seconds(1.5);
        ui.controller->HideSuccessFailCancel();
        // A fish left in this state would take it into the next case's level.
        if (puffkin->state() == Puffkin::State::Pierced) puffkin->HardRestart();
    }
}

TEST_F(OverlayTest, StarsPopThirdFirstSecond) {
    Build();
    StartSong(0);
    UISuccess* s = ui.success;
    // The sizes are read before the banner starts, because the animation changes them; later
    // checks are relative to these.
    const Vec3 scale = s->_star1RT->transform().localScale();
    const Vec3 textScale = s->_textRT->transform().localScale();
    ui.controller->ShowSuccess();
    auto active = [](Image* i) { return i->gameObject().activeSelf(); };
    EXPECT_FALSE(active(s->_star1));
    EXPECT_FALSE(active(s->_star2));
    EXPECT_FALSE(active(s->_star3));
    EXPECT_FALSE(s->_tutorialText->gameObject().activeSelf());
    Seconds(0.05);
    EXPECT_FALSE(active(s->_star3));
    Seconds(0.1);  // 0.15 s
    EXPECT_TRUE(active(s->_star3));
    EXPECT_FALSE(active(s->_star1));
    Seconds(0.2);  // 0.35 s: the third star at its largest, the text back at its size
    // The tolerance allows for a frame that does not land exactly on the peak of the pop.
    EXPECT_NEAR(s->_star3RT->transform().localScale().x, 1.25f * scale.x, 0.02f);
    Seconds(0.2);  // 0.55 s
    EXPECT_TRUE(active(s->_star1));
    EXPECT_FALSE(active(s->_star2));
    Seconds(0.3);  // 0.85 s
    EXPECT_TRUE(active(s->_star2));
    EXPECT_FLOAT_EQ(s->_star3RT->transform().localScale().x, scale.x) << "back to its size at 0.6 s";
    Seconds(0.5);
    EXPECT_FLOAT_EQ(s->_star2RT->transform().localScale().x, scale.x);
    EXPECT_FLOAT_EQ(s->_textRT->transform().localScale().x, textScale.x);
    EXPECT_FLOAT_EQ(s->_text->alpha(), 1);
}

TEST_F(OverlayTest, AfterTheTutorialTheTutorialLineFadesInWithoutStars) {
    Build();
    gc->PlayTutorial();
    Log();
    ui.controller->ShowSuccess();
    // The tutorial's banner skips the bonus count altogether, so not even a line with zeros is
    // expected.
    EXPECT_EQ(Log().find("Bonus counter: "), std::string::npos);
    TextLabel* line = ui.success->_tutorialText;
    EXPECT_TRUE(line->gameObject().activeSelf());
    Seconds(0.5);
    EXPECT_GT(line->alpha(), 0.3f);
    EXPECT_LT(line->alpha(), 0.95f);
    Seconds(0.6);
    EXPECT_FLOAT_EQ(line->alpha(), 1);
    // 1.1 s have passed, and after a normal level all three stars are on by 0.85 s, so a late pop
    // would have been seen.
    for (Image* star : {ui.success->_star1, ui.success->_star2, ui.success->_star3})
        EXPECT_FALSE(star->gameObject().activeSelf());
}

}  // namespace
}  // namespace puffkin::test
