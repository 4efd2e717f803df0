/*
 * Drives SaveGame against a preference store and checks both ends: the getters for what the game
 * sees, the store for the raw keys and values. The data lives in the store, not in SaveGame, so a
 * second SaveGame on the same store stands for a later launch. Memory stores serve until the last
 * test, which makes the same round trip through a file on disk. Where stored values are out of
 * range, the log is captured too, since what is warned about, and how often, is part of the
 * expected behaviour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

#include "levels/LevelContainerSO.h"
#include "levels/SaveGame.h"
#include "platform/engine/Container.h"
#include "platform/storage/FilePreferenceStore.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"

namespace puffkin {
namespace {

namespace fs = std::filesystem;

TEST(SaveGame, FreshStoreReadsDefaults) {
    MemoryPreferenceStore store;
    SaveGame save(&store);
    save.Start();
    // With no key stored, stars read as 0 and a tone as -1, which lies outside MIDI 0..127 and so
    // cannot be mistaken for a sung note.
    EXPECT_EQ(save.GetStarsForLevel("twinkleKids"), 0);
    EXPECT_EQ(save.GetLowestTone(), -1);
    EXPECT_EQ(save.GetHighestTone(), -1);
    EXPECT_FALSE(save.WasCalibrationQuestionAsked());
}

TEST(SaveGame, KeysAndValues) {
    MemoryPreferenceStore store;
    SaveGame save(&store);
    LevelContainerSO song;
    song._uniqueId = "ode";

    // The level id is the song's unique id followed by the difficulty: "ode" and Normal give
    // "odeNormal", which is stored under "Level_odeNormal".
    save.SetStarsForLevel(2, song.GetUniqueId(LevelContainerSO::Difficulty::Normal));
    save.SetLowestTone(48);
    save.SetHighestTone(67);
    save.SetCalibrationQuestionAsked(true);
    // The default -9 is never written here, so a missing key fails the check instead of passing by
    // luck. The key strings are the saved format: renaming one would orphan what players already
    // have on disk.
    EXPECT_EQ(store.GetInt("Level_odeNormal", -9), 2);
    EXPECT_EQ(store.GetInt("RangeLowest", -9), 48);
    EXPECT_EQ(store.GetInt("RangeHighest", -9), 67);
    EXPECT_EQ(store.GetInt("CalibrationQuestion", -9), 1);
    EXPECT_EQ(save.GetStarsForLevel("odeNormal"), 2);
    EXPECT_EQ(save.GetStarsForLevel("odeKids"), 0);
    EXPECT_TRUE(save.WasCalibrationQuestionAsked());

    // It compares nothing: a lower count overwrites a higher one.
    save.SetStarsForLevel(1, "odeNormal");
    EXPECT_EQ(save.GetStarsForLevel("odeNormal"), 1);

    save.SetCalibrationQuestionAsked(false);
    // "No" is written as 0 rather than by removing the key; a removed key would give -9 here.
    EXPECT_EQ(store.GetInt("CalibrationQuestion", -9), 0);
    EXPECT_FALSE(save.WasCalibrationQuestionAsked());
    // Only 1 counts as yes. Any nonzero value would not do: 2 reads as not asked.
    store.SetInt("CalibrationQuestion", 2);
    EXPECT_FALSE(save.WasCalibrationQuestionAsked());
}

TEST(SaveGame, StarsChangedIsRaisedOnEveryWrite) {
    MemoryPreferenceStore store;
    SaveGame save(&store);
    save.SetStarsForLevel(1, "x");  // nobody listens: nothing happens
    int raised = 0;
    int seenInHandler = -1;
    save.onLevelStarsChanged += [&] {
        ++raised;
        seenInHandler = save.GetStarsForLevel("xKids");
    };
    save.SetStarsForLevel(3, "xKids");
    save.SetStarsForLevel(3, "xKids");  // same value again
    // The event counts writes, not changes, so the repeated 3 raises it again. The write to "x"
    // came before the handler was added and is not in the total.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(seenInHandler, 3);  // raised after the write
    save.SetLowestTone(50);
    save.SetCalibrationQuestionAsked(true);
    EXPECT_EQ(raised, 2);
}

TEST(SaveGame, BestFiguresKeepEachFigureAtItsBestAndTheNoteDisplayChoice) {
    MemoryPreferenceStore store;
    SaveGame save(&store);
    int changed = 0;
    save.onLevelStarsChanged += [&] { ++changed; };
    EXPECT_FALSE(save.GetBestFigures("twinkleKids").any());
    EXPECT_TRUE(save.IsPitchIndicatorShown());

    using B = SaveGame::BestFigures;
    // The three flags say which figures a run has, in the order share, lateness, deviation.
    // Without them a missing lateness of 0 would look like perfect timing and beat every real one.
    struct Step {
        B run;
        B expected;
        int changes;  // onLevelStarsChanged raised so far
    };
    // The rows build on each other, so their order matters: expected is the best so far, not the
    // result of that run alone. In the third row 60 loses to 85, while -120 beats 250 and 15 beats
    // -20 by distance from 0, and the winner keeps its sign.
    const Step steps[] = {
        // The first won run sets all three.
        {{true, true, true, 70, 250, -20}, {true, true, true, 70, 250, -20}, 1},
        // A better share with worse timing and tuning: only the share moves.
        {{true, true, true, 85, 400, 30}, {true, true, true, 85, 250, -20}, 2},
        // Early counts like late and sharp like flat: the one nearest 0 is best.
        {{true, true, true, 60, -120, 15}, {true, true, true, 85, -120, 15}, 3},
        // Nothing better: nothing written, no event.
        {{true, true, true, 50, 300, -40}, {true, true, true, 85, -120, 15}, 3},
        // A run without note changes leaves the lateness alone.
        {{true, false, true, 90, 0, 2}, {true, true, true, 90, -120, 2}, 4},
    };
    for (const Step& s : steps) {
        save.KeepBestFigures("twinkleKids", s.run);
        const B b = save.GetBestFigures("twinkleKids");
        EXPECT_EQ(b.onNotePercent, s.expected.onNotePercent);
        EXPECT_EQ(b.latenessMs, s.expected.latenessMs);
        EXPECT_EQ(b.deviationCents, s.expected.deviationCents);
        EXPECT_EQ(changed, s.changes);
    }
    EXPECT_EQ(store.GetInt("BestOnNote_twinkleKids", -1), 90);
    EXPECT_EQ(store.GetInt("BestLateMs_twinkleKids", 0), -120);
    EXPECT_EQ(store.GetInt("BestCents_twinkleKids", 0), 2);
    // Another level and the tutorial (no id) are untouched.
    EXPECT_FALSE(save.GetBestFigures("twinkleNormal").any());
    // These figures would beat anything stored, so only the empty id can keep them out.
    save.KeepBestFigures("", {true, true, true, 99, 0, 0});
    EXPECT_FALSE(store.HasKey("BestOnNote_"));

    save.SetPitchIndicatorShown(false);
    EXPECT_FALSE(save.IsPitchIndicatorShown());
    // The choice is stored inverted, as "hidden", so a store without the key means shown.
    EXPECT_EQ(store.GetInt(SaveGame::kPitchIndicatorHidden, 0), 1);
    save.SetPitchIndicatorShown(true);
    EXPECT_TRUE(save.IsPitchIndicatorShown());
}

TEST(SaveGame, CleanOnStartForgetsEverything) {
    MemoryPreferenceStore store;
    {
        SaveGame save(&store);
        save.SetStarsForLevel(3, "aKids");
        save.SetLowestTone(45);
        save.SetHighestTone(70);
        save.SetCalibrationQuestionAsked(true);
    }
    SaveGame keep(&store);
    keep.Start();
    EXPECT_EQ(keep.GetStarsForLevel("aKids"), 3);

    // Built without a store, this one must be injected before it is read or started. The address
    // check below shows that it uses the bound store itself, not a copy.
    SaveGame clean;
    clean._cleanOnStart = true;
    Container container;
    container.Bind<IPreferenceStore>(store);
    clean.Inject(container);  // the store comes from the container
    EXPECT_EQ(clean.preferenceStore(), &store);
    EXPECT_EQ(clean.GetStarsForLevel("aKids"), 3);  // not before it starts
    clean.Start();
    EXPECT_EQ(clean.GetStarsForLevel("aKids"), 0);
    EXPECT_EQ(clean.GetLowestTone(), -1);
    EXPECT_EQ(clean.GetHighestTone(), -1);
    EXPECT_FALSE(clean.WasCalibrationQuestionAsked());
    // Not just the keys read above: the store is left with no values at all.
    EXPECT_TRUE(store.values().empty());
}

// The preference file can be edited by hand or damaged: what cannot be a star count or a voice
// range is not used, and the log says which value was ignored.
TEST(SaveGame, ValuesThatCannotBeRightAreIgnoredWhenRead) {
    struct Stars {
        std::int32_t stored, read;
    };
    // Star counts are clamped to 0..3: 99 reads as 3 and -5 as 0. The limits 3 and 0 themselves
    // pass without a warning.
    for (Stars c : {Stars{99, 3}, Stars{-5, 0}, Stars{3, 3}, Stars{0, 0}, Stars{INT32_MIN, 0}}) {
        MemoryPreferenceStore store;
        SaveGame save(&store);
        store.SetInt("Level_odeNormal", c.stored);
        Debug::StartCapture();
        EXPECT_EQ(save.GetStarsForLevel("odeNormal"), c.read) << c.stored;
        EXPECT_EQ(save.GetStarsForLevel("odeNormal"), c.read) << c.stored;
        const std::string log = Debug::TakeCaptured();
        Debug::SetSinkStderr();
        const bool warned = c.stored != c.read;
        // Checks both directions: a corrected value must be named in the log, and a valid one must
        // not be.
        EXPECT_EQ(log.find("Level_odeNormal=" + std::to_string(c.stored)) != std::string::npos, warned) << log;
        EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << "one line, not one per read: " << log;
        EXPECT_EQ(store.GetInt("Level_odeNormal", -9), c.stored) << "nothing is rewritten behind the player's back";
    }
    {
        // The level table reads every row on each redraw: two bad rows still give one line each.
        MemoryPreferenceStore store;
        SaveGame save(&store);
        store.SetInt("Level_aKids", 7);
        store.SetInt("Level_bKids", -2);
        Debug::StartCapture();
        for (int redraw = 0; redraw < 3; ++redraw)
            for (const char* id : {"aKids", "bKids"}) save.GetStarsForLevel(id);
        const std::string log = Debug::TakeCaptured();
        Debug::SetSinkStderr();
        // Three redraws of two rows make six reads but two lines, so the warning is remembered per
        // key, neither repeated per read nor spent after the first bad row.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    }

    struct Range {
        std::int32_t low, high;
        bool kept;
        const char* why;
    };
    // The pair is judged as a whole: in 48 and -1 the low tone is fine alone, yet both read as -1.
    // Overlapping the tracker's band is enough, so 20..40 is kept while 10..20 is not.
    const Range ranges[] = {
        {48, 67, true, ""},
        {20, 40, true, "partly below the band: transposition keeps the notes inside"},
        {70, 90, true, "partly above the band"},
        {0, 127, true, "the whole MIDI range"},
        {-1, -1, false, ""},  // not calibrated, nothing to say
        {INT32_MAX, INT32_MIN, false, "outside MIDI 0..127"},
        {200, 300, false, "outside MIDI 0..127"},
        {-50, -20, false, "outside MIDI 0..127"},
        {67, 48, false, "inverted"},
        {48, -1, false, "incomplete"},
        {-1, 60, false, "incomplete"},
        {10, 20, false, "outside the notes the tracker hears"},
        {100, 120, false, "outside the notes the tracker hears"},
    };
    for (const Range& c : ranges) {
        MemoryPreferenceStore store;
        SaveGame save(&store);
        store.SetInt("RangeLowest", c.low);
        store.SetInt("RangeHighest", c.high);
        Debug::StartCapture();
        EXPECT_EQ(save.GetLowestTone(), c.kept ? c.low : -1) << c.low << ".." << c.high;
        EXPECT_EQ(save.GetHighestTone(), c.kept ? c.high : -1) << c.low << ".." << c.high;
        const std::string log = Debug::TakeCaptured();
        Debug::SetSinkStderr();
        // Both tones at -1 is the normal state before calibration, so it is refused silently,
        // unlike one tone at -1.
        if (c.kept || (c.low == -1 && c.high == -1)) {
            EXPECT_EQ(log, "") << c.low << ".." << c.high;
        } else {
            EXPECT_NE(log.find("RangeLowest=" + std::to_string(c.low) + " RangeHighest=" + std::to_string(c.high)),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find(c.why), std::string::npos) << log;
            // Two getters were called, but they share one warning that names both raw values.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

class SaveGameFile : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() /
               ("puffkin-savegame-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed can be the same in two runs, so a directory left by an interrupted run is
        // removed first; old preferences would otherwise leak into the test.
        fs::remove_all(_dir);
        fs::create_directories(_dir);
    }
    // Runs after the test body has returned, when the stores declared in it are already destroyed.
    void TearDown() override { fs::remove_all(_dir); }
    std::string Path() const { return (_dir / "preferences.txt").string(); }
    fs::path _dir;
};

TEST_F(SaveGameFile, ProgressSurvivesARestart) {
    {
        // The inner scope destroys the first store before the second opens the file, so the values
        // can only arrive through the disk.
        FilePreferenceStore store(Path());
        SaveGame save(&store);
        save.Start();
        save.SetStarsForLevel(2, "twinkleMaestro");
        save.SetLowestTone(47);
        save.SetHighestTone(72);
        save.SetCalibrationQuestionAsked(true);
    }
    // A new launch: a second store object on the same file.
    FilePreferenceStore store(Path());
    SaveGame save(&store);
    save.Start();
    EXPECT_EQ(save.GetStarsForLevel("twinkleMaestro"), 2);
    EXPECT_EQ(save.GetLowestTone(), 47);
    EXPECT_EQ(save.GetHighestTone(), 72);
    EXPECT_TRUE(save.WasCalibrationQuestionAsked());

    // Cleaning on start is persisted too.
    save._cleanOnStart = true;
    // A second Start on the same object cleans as well; the flag is not limited to the first call.
    save.Start();
    // The earlier store is still alive here, so the cleaning must have reached the file without
    // waiting for its destructor.
    FilePreferenceStore after(Path());
    SaveGame again(&after);
    EXPECT_EQ(again.GetStarsForLevel("twinkleMaestro"), 0);
    EXPECT_EQ(again.GetLowestTone(), -1);
    EXPECT_FALSE(again.WasCalibrationQuestionAsked());
}

}  // namespace
}  // namespace puffkin
