/*
 * Checks how the piano picks a recording for a midi number, shifts its playback rate, and holds,
 * fades and stops the note. PianoTest supplies synthetic tones and lets one frame run, in which
 * the piano fills in the midi numbers and sorts the recordings; the tests then call PlayMidi and
 * read the result from the shared audio source, the mixer's peak or the captured log. The last
 * test builds the real piano instead and checks its sound files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "gameplay/Piano.h"
#include "gameplay/Templates.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/system/Log.h"

namespace puffkin::test {
namespace {

constexpr double kDt = 1.0 / 60;

// A four-second sine at half amplitude. It outlasts the longest note played here, 2 s plus the
// fade, so a stop comes from the piano and not from the clip running out.
ClipPtr Tone(const std::string& name, float hz) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = 48000;
    clip->samples.resize(48000 * 4);
    for (std::size_t i = 0; i < clip->samples.size(); ++i)
        clip->samples[i] = 0.5f * std::sin(2 * 3.14159265f * hz * float(i) / 48000.0f);
    return clip;
}

// The engine is constructed on the backend, so the backend is declared first: members are built in
// this order and destroyed in reverse.
struct PianoTest : ::testing::Test {
    HeadlessBackend backend;
    Engine engine{backend};
    Piano* piano = nullptr;
    AudioSource* source = nullptr;

    PianoTest() { Debug::StartCapture(); }
    // Empties the capture and puts the log back on stderr, so that later tests neither inherit
    // these lines nor lose their own.
    ~PianoTest() override {
        Debug::TakeCaptured();
        Debug::SetSinkStderr();
    }
    void SetUp() override {
        GameObject& go = engine.CreateObject("Piano");
        source = &go.AddComponent<AudioSource>();
        piano = &go.AddComponent<Piano>();
        piano->_audioSource = source;
        // Out of order on purpose; set-up sorts them.
        piano->_noteSounds = {
            {"G4", Tone("G4", 392), -1}, {"C4", Tone("C4", 261.6f), -1}, {"E4", Tone("E4", 329.6f), -1}};
        // Until this frame the midi fields hold the placeholder -1; afterwards the order is C4,
        // E4, G4 with 60, 64 and 67.
        Frames(1);
    }
    void Frames(int n) { engine.StepFrames(n, kDt); }
};

// The rate is 2 to the power of the semitone distance over 12. For 62, C4 and E4 are both two
// away, C4 wins, and 2^(2/12) gives 1.12246; for 50, ten semitones below C4, it is 0.56123. Notes
// outside the recorded range use the outermost recording.
TEST_F(PianoTest, ChoosesTheNearestRecordingAndShiftsItsRate) {
    ASSERT_EQ(piano->_noteSounds[0].midi, 60);
    ASSERT_EQ(piano->_noteSounds[2].midi, 67);
    struct Case {
        int midi;
        const char* note;
        float rate;
    } cases[] = {
        {62, "C4", 1.12246f},  // equal distance: the lower recording
        {63, "E4", 0.94387f}, {64, "E4", 1.0f}, {80, "G4", 2.11893f}, {50, "C4", 0.56123f},
    };
    for (const Case& c : cases) {
        // Drops earlier lines so that the comparison below sees exactly the one line of this note.
        Debug::TakeCaptured();
        piano->PlayMidi(c.midi, 1.0f);
        EXPECT_EQ(source->clip, piano->ChooseRecording(c.midi)->sound);
        EXPECT_EQ(piano->ChooseRecording(c.midi)->note, c.note) << c.midi;
        EXPECT_NEAR(source->pitch(), c.rate, 1e-4) << c.midi;
        EXPECT_EQ(Debug::TakeCaptured(), std::string("Playing note: ") + c.note + "\n");
    }
}

// The fade begins after the full length: 123 frames are 2.05 s, halfway through it, and 129 frames
// are 2.15 s, past its end at 2.1 s.
TEST_F(PianoTest, HoldsForTheLengthThenFadesAndStops) {
    piano->PlayMidi(60, 2.0f);
    Frames(119);  // 1.98 s
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(backend.lastMixPeak(), 0.1f);
    Frames(4);  // inside the 0.1 s fade
    EXPECT_LT(source->volume(), 1.0f);
    EXPECT_GT(source->volume(), 0.0f);
    Frames(6);
    EXPECT_FALSE(source->IsPlaying());
}

// The first note fades from 0.5 s to 0.6 s, and 33 frames are 0.55 s. If its fade lived on, it
// would lower and stop the new note within 0.05 s; half a second later that note must still be at
// full volume.
TEST_F(PianoTest, NewNoteDuringAFadeIsNotTouchedByIt) {
    piano->PlayMidi(60, 0.5f);
    Frames(33);  // fading
    ASSERT_LT(source->volume(), 1.0f);
    piano->PlayMidi(67, 1.0f);
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    EXPECT_EQ(source->clip, piano->_noteSounds[2].sound);
    Frames(30);
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(PianoTest, UnnamedRecordingSortsFirstAndEmptyPianoIsSilent) {
    piano->_noteSounds.push_back({"not a note", Tone("x", 100), -1});
    piano->_noteSounds.push_back({"C4", Tone("C4 again", 261.6f), -1});
    // Set-up is called again by hand because the list changed after the first frame had already
    // sorted it.
    piano->SetUp();
    EXPECT_EQ(piano->_noteSounds[0].midi, -1);
    EXPECT_EQ(piano->_noteSounds[1].sound->name, "C4");  // equal notes keep their order
    EXPECT_EQ(piano->_noteSounds[2].sound->name, "C4 again");

    piano->_noteSounds.clear();
    Debug::TakeCaptured();
    piano->PlayMidi(60, 1.0f);
    EXPECT_EQ(Debug::TakeCaptured(), "");
}

// No frame is run, so BuildPiano has to return the recordings already numbered and sorted.
TEST(ShippedPiano, EveryRecordingLoadsAndSounds) {
    HeadlessBackend backend;
    Engine engine{backend};
    Piano& piano = BuildPiano(engine);
    ASSERT_EQ(piano._noteSounds.size(), PianoNoteNames().size());
    int previous = -1;
    for (const Piano::NoteSound& n : piano._noteSounds) {
        // Starting from -1, the strict comparison rejects an unreadable note name, a duplicate and
        // a wrong order alike.
        EXPECT_GT(n.midi, previous) << n.note;
        previous = n.midi;
        ASSERT_NE(n.sound, nullptr) << n.note;
        EXPECT_GT(n.sound->LengthSeconds(), 2.0) << n.note;
        float peak = 0;
        for (float s : n.sound->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.5f) << n.note << " is silent";
    }
    EXPECT_EQ(piano._noteSounds.front().midi, 36);
    EXPECT_EQ(piano._noteSounds.back().midi, 84);
    // The sharp sign becomes an s in the file name.
    EXPECT_EQ(PianoNotePath("D#3"), "piano/Ds3.ogg");
}

}  // namespace
}  // namespace puffkin::test
