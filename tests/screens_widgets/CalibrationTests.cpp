// The sound bars and the voice-range calibration screen.
#include "tests/screens_widgets/WidgetFixture.h"

#include <cmath>
#include <vector>

#include "screens/UICalibration.h"
#include "screens/UISoundBar.h"

namespace puffkin::test {
namespace {

// Tests one sound bar on its own, then the calibration screen that uses two of them, for the
// lowest and the highest tone. The bar tests hand tones and frames straight to the bar; the screen
// tests send pitch events and let the game step, and the last one lets a generated microphone
// signal produce those events. A calibration passes through the states LowestTone, HighestTone and
// Done, and the stored range may change only once both tones are found.
constexpr float kC3 = 130.8128f;  // MIDI 48
constexpr float kD3 = 146.8324f;  // MIDI 50
constexpr float kC4 = 261.6256f;  // MIDI 60

// The bar is the calibration screen's own low bar, restarted so that each test begins with an
// empty queue. The handler counts the reports as well as keeping the tone, so a second report is
// noticed; -100 is no MIDI number and means that nothing was reported.
struct SoundBarTest : WidgetTest {
    UISoundBar* bar = nullptr;
    int fullCount = 0;
    int reported = -100;
    void SetUp() override {
        Build();
        bar = ui.calibration->_lowestSoundBar;
        bar->Restart();
        bar->onSoundBarFull += [this](std::int32_t midi) {
            ++fullCount;
            reported = midi;
        };
    }
    // Frame steps of the bar alone (the screen is closed, so the engine does not step it).
    void Step(double seconds) {
        // Rounded to whole frames, because the division can land just under an integer and a plain
        // cast would then lose a frame.
        for (int i = 0; i < int(std::lround(seconds / kDt)); ++i) bar->Step(float(kDt));
    }
};

// Each turn adds one tone and 0.18 s, so eleven turns end at 1.98 s and twelve at 2.16 s: the
// window of 2.0 to 2.4 s rules out a bar that fills with eleven tones. Twelve tones are six of 48
// and six of 50, and the tie goes to 50. The limit of 5 s ends the loop if the bar never fills.
TEST_F(SoundBarTest, HeldToneFillsInTwoSecondsAndReportsTheMostFrequentTone) {
    // A new tone every 0.18 s, as the pitch events come.
    double t = 0;
    int added = 0;
    while (fullCount == 0 && t < 5) {
        bar->AddTone(added < 6 ? 48 : 50);
        ++added;
        Step(0.18);
        t += 0.18;
    }
    EXPECT_EQ(fullCount, 1);
    EXPECT_EQ(reported, 50) << "equal counts: the value first seen later wins";
    EXPECT_GE(t, 2.0);
    EXPECT_LE(t, 2.4);
    EXPECT_TRUE(bar->fullBarReached());
    EXPECT_FLOAT_EQ(bar->_barImage->color.g, bar->_fullColor.g);

    // Frozen: new tones and frames change nothing.
    const std::string text = bar->_toneText->text;
    const std::size_t n = bar->toneCount();
    bar->AddTone(70);
    // Two seconds is far beyond the half second after which an unfinished queue starts to lose
    // tones, so an unchanged count shows that a full bar has stopped draining as well as
    // collecting.
    Step(2);
    EXPECT_EQ(bar->toneCount(), n);
    EXPECT_EQ(bar->_toneText->text, text);
    EXPECT_EQ(fullCount, 1);

    // Restart ends the frozen state. It has to clear the queue and the fill and put back the text
    // and the frame colour, or the next calibration would open with the last result.
    bar->Restart();
    EXPECT_FALSE(bar->fullBarReached());
    EXPECT_FLOAT_EQ(bar->fill(), 0);
    EXPECT_EQ(bar->toneCount(), 0u);
    EXPECT_EQ(bar->_toneText->text, UISoundBar::kNoTone);
    EXPECT_FLOAT_EQ(bar->_frameImage->color.r, bar->_basicColor.r);
}

// The fill heads for the queued share of twelve tones, so eleven tones stop at 11/12, about 0.917,
// and cannot complete the bar. Setting the scale to 0.9 by hand starts the bar just below that and
// saves the long climb from zero.
TEST_F(SoundBarTest, TwelveTonesAtNinetyPercentAreFullAfterTwoTenthsElevenNever) {
    for (int i = 0; i < 11; ++i) bar->AddTone(55);
    bar->_barImage->transform().SetLocalScale(Vec3{0.9f, 1, 0});
    Step(0.45);  // within the drain protection: the queue keeps its 11 tones
    EXPECT_EQ(bar->toneCount(), 11u);
    EXPECT_NEAR(bar->fill(), 11.0f / 12, 1e-5f);
    EXPECT_EQ(fullCount, 0);

    bar->Restart();
    // With twelve tones the target is a full bar. Only a tenth is left from 0.9, and at the pace
    // of a whole bar in two seconds that takes 0.2 s.
    for (int i = 0; i < 12; ++i) bar->AddTone(55);
    bar->_barImage->transform().SetLocalScale(Vec3{0.9f, 1, 0});
    int frames = 0;
    while (fullCount == 0 && frames < 60) {
        bar->Step(float(kDt));
        ++frames;
        if (frames % 6 == 0) bar->AddTone(55);  // the tones keep coming
    }
    EXPECT_EQ(fullCount, 1);
    EXPECT_NEAR(frames * kDt, 0.2, 1.5 * kDt);
    EXPECT_EQ(reported, 55);
}

// The first tone leaves about 0.5 s after the last AddTone and another follows every 0.125 s. At
// 0.55 s one is gone and 7 remain; by 0.8 s the removals at 0.5, 0.625 and 0.75 s leave 5; the
// eighth goes at 1.375 s, before the last step ends at 1.8 s.
TEST_F(SoundBarTest, AQueueDrainsHalfASecondAfterTheLastToneOneEveryEighthSecond) {
    for (int i = 0; i < 8; ++i) bar->AddTone(60);
    Step(0.45);
    EXPECT_EQ(bar->toneCount(), 8u) << "protected for 0.5 s after the last tone";
    EXPECT_EQ(bar->_toneText->text, "C4");
    Step(0.1);
    EXPECT_EQ(bar->toneCount(), 7u);
    Step(0.25);
    EXPECT_EQ(bar->toneCount(), 5u);
    const float fill = bar->fill();
    Step(1.0);
    EXPECT_EQ(bar->toneCount(), 0u);
    EXPECT_LT(bar->fill(), fill) << "the fill falls with the queue";
    EXPECT_EQ(bar->_toneText->text, UISoundBar::kNoTone);
}

// Each tone starts the half-second protection anew, so gaps of 0.4 s never let the drain begin
// although 4 s pass. Ten tones also stay below the twelve that would fill and freeze the bar.
TEST_F(SoundBarTest, SingingWithoutPauseKeepsEveryTone) {
    for (int i = 0; i < 10; ++i) {
        bar->AddTone(62);
        Step(0.4);
    }
    EXPECT_EQ(bar->toneCount(), 10u);
}

// The counter goes up with each call of the callback given to Show, so a close that is reported
// twice shows up as 2.
struct CalibrationTest : WidgetTest {
    UICalibration* cal = nullptr;
    SaveGame* save = nullptr;
    int completed = 0;

    void SetUp() override {
        Build();
        cal = ui.calibration;
        save = scene.saveGame;
        // The tests below sing through the pitch event itself; the silent headless microphone
        // would otherwise add its own events in between.
        scene.pitchDetector->Record(false);
        Seconds(0.2);  // the capture routine ends at its next step
    }
    void Open() {
        cal->Show([this] { ++completed; });
        Seconds(0.5);  // the panel drops in, then measuring starts
        Frames(1);
    }
    // Pitch events every 0.18 s with the given frequency (0: silence) for `seconds`.
    void Sing(float hz, double seconds, float db = -20) {
        double t = 0;
        // Sends whole events and so rounds the time up: 0.18 s is one event, 0.2 s is two, and 1.0
        // s is six and lasts 1.08 s.
        while (t < seconds) {
            std::vector<float> list(12, hz);
            scene.pitchDetector->onPitchDetected(list, 2880, hz > 0 ? db : -60.0f);
            Seconds(0.18);
            t += 0.18;
        }
    }
};

TEST_F(CalibrationTest, InitParksThePanelAndTheBarsOffScreen) {
    const Rect r = ScreenRect();
    ASSERT_TRUE(cal->isInitialized());
    EXPECT_FLOAT_EQ(cal->panel()->transform().position().y, r.yMax + Screen().y * 0.5f);
    EXPECT_FLOAT_EQ(Y(cal->lowestToneText()), r.yMin - 1);
    EXPECT_FLOAT_EQ(Y(cal->highestToneText()), r.yMax + 1);
    EXPECT_LT(cal->lowestToneOriginalPosition().y, cal->highestToneOriginalPosition().y);
    EXPECT_FALSE(cal->gameObject().activeSelf());
}

TEST_F(CalibrationTest, AFinishedCalibrationStoresTheRangeSung) {
    // The old range, 40 to 70, differs at both ends from the 48 to 60 sung below, so a value left
    // over from before cannot pass for a new one.
    save->SetLowestTone(40);
    save->SetHighestTone(70);
    const auto stored = store.values();
    cal->Show([this] { ++completed; });
    EXPECT_EQ(store.values(), stored) << "opening the screen writes nothing";
    EXPECT_EQ(gc->transposition(), 0);
    EXPECT_FALSE(cal->isMeasuring()) << "measuring starts once the panel rests";
    EXPECT_TRUE(cal->_lowestToneHintText->gameObject().activeSelf());
    EXPECT_FALSE(cal->_okButton->gameObject().activeSelf());
    EXPECT_TRUE(cal->_cancelButton->gameObject().activeSelf());
    Seconds(0.25);
    EXPECT_NEAR(cal->panel()->transform().position().y, cal->panelOriginalPosition().y - 0.5f, 0.05f);
    Seconds(0.3);
    EXPECT_TRUE(cal->isMeasuring());
    Seconds(0.4);
    EXPECT_FLOAT_EQ(Y(cal->lowestToneText()), cal->lowestToneOriginalPosition().y);

    Sing(0, 0.2);
    EXPECT_EQ(puffkin->level(), 1) << "silence: the middle lane";
    Sing(kC3, 1.0);
    EXPECT_EQ(puffkin->level(), 0);
    cal->OnOKButton();
    EXPECT_TRUE(cal->isOpen()) << "OK does nothing before both tones are found";
    EXPECT_FALSE(cal->_okButton->gameObject().activeSelf());
    // Nine more events after the six above make fifteen, enough for the twelve tones the low bar
    // needs.
    Sing(kC3, 1.6);
    ASSERT_EQ(cal->state(), UICalibration::State::HighestTone);
    EXPECT_EQ(store.values(), stored) << "a game quit now keeps the range it had";
    EXPECT_TRUE(cal->_highestToneHintText->gameObject().activeSelf());
    EXPECT_FALSE(cal->_lowestToneHintText->gameObject().activeSelf());

    // A tone not above the low one is not collected and puts the avatar at the bottom.
    Sing(kC3, 0.5);
    EXPECT_EQ(cal->highestToneText()->toneCount(), 0u);
    EXPECT_EQ(puffkin->level(), 0);

    Sing(kC4, 3.0);
    ASSERT_EQ(cal->state(), UICalibration::State::Done);
    EXPECT_EQ(puffkin->level(), 1) << "done: the middle lane";
    // The range is in the save as soon as the second tone is found, before OK is pressed; OK only
    // closes the screen.
    EXPECT_EQ(save->GetHighestTone(), 60);
    EXPECT_TRUE(cal->_doneText->gameObject().activeSelf());
    EXPECT_TRUE(cal->_okButton->gameObject().activeSelf());
    EXPECT_FALSE(cal->_cancelButton->gameObject().activeSelf());

    // The second click comes while the screen is closing and must not run the callback again.
    Click(cal->_okButton);
    Click(cal->_okButton);
    EXPECT_FALSE(cal->isMeasuring());
    Seconds(0.6);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(cal->gameObject().activeSelf());
    EXPECT_EQ(save->GetLowestTone(), 48);
    EXPECT_EQ(save->GetHighestTone(), 60);
}

TEST_F(CalibrationTest, CancelHalfwayKeepsTheRangeStoredBefore) {
    save->SetLowestTone(45);
    save->SetHighestTone(69);
    Open();
    // Sixteen events complete the low bar, so a low tone of 50 is found but not yet stored when
    // Cancel comes.
    Sing(kD3, 2.8);
    ASSERT_EQ(cal->state(), UICalibration::State::HighestTone);
    EXPECT_EQ(save->GetLowestTone(), 45);
    Click(cal->_cancelButton);
    Click(cal->_cancelButton);  // a second press while the screen slides out
    Sing(kC4, 1.0);             // nothing listens any more
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(cal->gameObject().activeSelf());
    EXPECT_EQ(save->GetLowestTone(), 45);
    EXPECT_EQ(save->GetHighestTone(), 69);
    EXPECT_EQ(cal->highestToneText()->toneCount(), 0u);
}

TEST_F(CalibrationTest, CancelAtOnceWithoutARangeLeavesTheGameUntransposed) {
    Open();
    Click(cal->_cancelButton);
    Seconds(0.6);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(save->GetLowestTone(), -1);
    EXPECT_EQ(save->GetHighestTone(), -1);
    // With both tones at -1 there is no range to fit the song to, so the transposition has to stay
    // 0.
    gc->PlayLevel(0, LevelContainerSO::Difficulty::Normal);
    EXPECT_EQ(gc->transposition(), 0);

    // It opens again as new.
    cal->Show([this] { ++completed; });
    EXPECT_EQ(cal->state(), UICalibration::State::LowestTone);
    EXPECT_TRUE(cal->isOpen());
}

// A close stops the bars' slides into view: whenever Cancel comes, both end parked off screen.
TEST_F(CalibrationTest, CancelWhileABarSlidesInLeavesNoBarOnScreen) {
    const Rect r = ScreenRect();
    struct Case {
        const char* what;
        double after;  // seconds from opening
        bool lowFound;
    };
    // The panel needs about 0.5 s to drop in, so 0.3 s is before measuring and 0.52 s just after
    // it starts. In the last case the 0.1 s counts from the moment the low tone is found.
    for (Case c : {Case{"panel dropping in", 0.3, false}, Case{"low bar waiting to slide", 0.52, false},
                   Case{"low bar sliding", 0.7, false}, Case{"high bar sliding", 0.1, true}}) {
        SCOPED_TRACE(c.what);
        cal->Show([this] { ++completed; });
        if (c.lowFound) {
            Seconds(1.0);
            // One event at a time, so the loop ends within 0.18 s of the state change and the high
            // bar is still sliding when Cancel is pressed.
            for (int i = 0; i < 30 && cal->state() == UICalibration::State::LowestTone; ++i) Sing(kC3, 0.18);
            ASSERT_EQ(cal->state(), UICalibration::State::HighestTone);
        }
        Seconds(c.after);
        Click(cal->_cancelButton);
        // Long enough for a slide that was not stopped to carry its bar back into view.
        Seconds(1.5);
        EXPECT_FALSE(cal->gameObject().activeSelf());
        EXPECT_FLOAT_EQ(Y(cal->lowestToneText()), r.yMin - 1);
        EXPECT_FLOAT_EQ(Y(cal->highestToneText()), r.yMax + 1);
    }
}

TEST_F(CalibrationTest, LevelMeterFollowsTheVoice) {
    Open();
    EXPECT_FLOAT_EQ(cal->meterLevel(), 0);
    // Two events at -12 dB must already lift the meter above 0.6; the silence below is sent at -60
    // dB and lets it fall again.
    Sing(kC3, 0.36, -12);
    EXPECT_GT(cal->meterLevel(), 0.6f);
    EXPECT_FLOAT_EQ(cal->_levelMeter->transform().localScale().x, cal->meterLevel());
    Sing(0, 1.5);
    EXPECT_LT(cal->meterLevel(), 0.1f);
}

TEST_F(CalibrationTest, AVoiceInTheMicrophoneCalibratesTheRange) {
    // A low tone, a short breath, then a high one, through the real capture and pitch tracking.
    HeadlessMicrophone& mic = backend.microphone();
    // The generator holds these by reference. The huge start value keeps it on the low tone until
    // the test sets the real time of the switch.
    double switchAt = 1e9, stopAt = 1e9;
    mic.SetGenerator([&](double t) {
        if (t >= switchAt - 0.3 && t < switchAt) return 0.0f;
        const double hz = t < switchAt ? kC3 : kC4;
        return t < stopAt ? float(0.3 * std::sin(2 * double(kPi) * hz * t)) : 0.0f;
    });
    // Takes back the Record(false) from SetUp, as this test needs the events of the real capture.
    scene.pitchDetector->Record(true);
    Seconds(0.5);
    ASSERT_TRUE(scene.pitchDetector->Record());
    Open();
    double t = 0;
    while (cal->state() == UICalibration::State::LowestTone && t < 8) {
        Seconds(0.1);
        t += 0.1;
    }
    ASSERT_EQ(cal->state(), UICalibration::State::HighestTone);
    // The generator is silent for the 0.3 s before switchAt, so the breath begins at once and the
    // high tone follows it.
    switchAt = backend.NowSeconds() + 0.3;
    t = 0;
    while (cal->state() == UICalibration::State::HighestTone && t < 8) {
        Seconds(0.1);
        t += 0.1;
    }
    ASSERT_EQ(cal->state(), UICalibration::State::Done);
    EXPECT_EQ(save->GetLowestTone(), 48);
    EXPECT_EQ(save->GetHighestTone(), 60);
}

}  // namespace
}  // namespace puffkin::test
