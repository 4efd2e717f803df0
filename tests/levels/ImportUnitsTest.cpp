// The importer's units, each on the small case that shows what it decides: the top voice of a
// part, the melody choice, the cleaning (octaves, rests), the excerpt, a difficulty's merging and
// the grading, the song's name; and the bounds a hostile file meets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "MidiFixture.h"
#include "levels/ImportCleaning.h"
#include "levels/ImportDifficulty.h"
#include "levels/ImportExcerpt.h"
#include "levels/ImportMelodyChoice.h"
#include "levels/ImportParts.h"
#include "levels/ImportRepairs.h"
#include "levels/SongImporter.h"

namespace puffkin {
namespace {

using namespace songimport;
using testing::Bytes;
using testing::MidiBytes;
using testing::TrackWriter;
using testing::Walk;

MidiFile Read(const Bytes& bytes) {
    MidiFile f;
    std::string error;
    EXPECT_TRUE(MidiFile::Read(bytes, f, error)) << error;
    return f;
}

std::vector<Note> Line(std::initializer_list<int> pitches, double each = 0.5, double rest = 0) {
    std::vector<Note> out;
    double t = 0;
    for (int p : pitches) {
        out.push_back({t, t + each, p});
        t += each + rest;
    }
    return out;
}

TEST(ImportParts, TheTopVoiceLeavesOutNotesUnderAHeldOneAndTellsChordsFromQuickRuns) {
    // A held tune note (E5 for two quarters) over a left hand that moves under it.
    TrackWriter piano;
    piano.On(0, 76).On(0, 48).Off(48, 48).On(0, 52).Off(48, 52).Off(0, 76);
    piano.Note(0, 74, 96).Note(0, 72, 96);
    // Three notes 10 ms apart, each ending before the next: a quick run, not a chord.
    TrackWriter run;
    run.Tempo(0, 1000000);
    for (int i = 0; i < 3; ++i) run.Note(0, 60 + i, 5);
    const MidiFile f = Read(MidiBytes(1, 96, {piano}));
    int chords = 0, fast = 0;
    const auto line = TopLine(f, 0, 0, &chords, &fast);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].pitch, 76);
    EXPECT_EQ(line[1].pitch, 74);
    EXPECT_EQ(chords, 1);
    const MidiFile g = Read(MidiBytes(0, 500, {run}));
    TopLine(g, 0, 0, &chords, &fast);
    EXPECT_EQ(chords, 0);
    EXPECT_EQ(fast, 1);
}

// A melody that moves by steps, and the parts an arrangement puts beside it.
TrackWriter Tune(int channel, int program = -1, const std::string& name = "") {
    static const int tune[] = {67, 69, 71, 72, 71, 69, 67, 64, 65, 67, 69, 67, 65, 64, 62, 60};
    TrackWriter t;
    if (!name.empty()) t.Name(name);
    if (program >= 0) t.Raw(0, {std::uint8_t(0xc0 | channel), std::uint8_t(program)});
    for (int i = 0; i < 48; ++i) t.Note(0, tune[i % 16], i % 4 == 3 ? 192 : 96, channel);
    return t;
}

TEST(MelodyChoice, TheTuneWinsOverBusierAccompanimentsOnTheEvidence) {
    struct Case {
        const char* what;
        TrackWriter other;
    };
    // A guitar arpeggio of more notes, higher than the tune.
    TrackWriter arpeggio;
    arpeggio.Name("Guitar").Raw(0, {0xc1, 25});
    for (int i = 0; i < 256; ++i) arpeggio.Note(0, (int[]){72, 76, 79, 84}[i % 4], 24, 1);
    // An electric bass riff with twice the notes.
    TrackWriter bass;
    bass.Raw(0, {0xc1, 33});
    for (int i = 0; i < 128; ++i) bass.Note(0, (int[]){40, 47, 52, 47}[i % 4], 48, 1);
    // A five-note ostinato in the tune's own register, without a name or program.
    TrackWriter ostinato;
    for (int i = 0; i < 160; ++i) ostinato.Note(0, (int[]){64, 67, 69, 71, 72}[i % 5], 36, 1);
    // Block chords above it, named for what they are.
    TrackWriter pad;
    pad.Name("Pad");
    for (int i = 0; i < 48; ++i) pad.Chord(0, {72, 76, 79}, 96, 1);
    Case cases[] = {{"arpeggio", arpeggio}, {"bass riff", bass}, {"ostinato", ostinato}, {"chords", pad}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool tuneFirst : {true, false}) {
            const Bytes bytes = tuneFirst ? MidiBytes(1, 96, {TrackWriter(), Tune(0, 65, "Alto Sax"), c.other})
                                          : MidiBytes(1, 96, {TrackWriter(), c.other, Tune(0)});
            const MidiFile f = Read(bytes);
            const auto parts = ListParts(f);
            const auto scores = ScoreParts(f, parts);
            std::string error;
            const int best = ChooseMelody(parts, scores, error);
            ASSERT_GE(best, 0) << error;
            EXPECT_EQ(parts[std::size_t(best)].track, tuneFirst ? 2 : 3);
            EXPECT_FALSE(scores[std::size_t(best)].reasons.empty());
        }
    }
}

TEST(MelodyChoice, NoSingablePartIsRefusedNamingEachPartAndWhy) {
    TrackWriter drums, few;
    for (int i = 0; i < 40; ++i) drums.Note(0, 38, 48, 9);
    few.Name("Horn").Note(0, 60, 96).Note(0, 62, 96);
    const MidiFile f = Read(MidiBytes(1, 96, {drums, few}));
    const auto parts = ListParts(f);
    std::string error;
    EXPECT_EQ(ChooseMelody(parts, ScoreParts(f, parts), error), -1);
    EXPECT_NE(error.find("part 1: the drum channel"), std::string::npos) << error;
    EXPECT_NE(error.find("part 2 (Horn): only 2 notes"), std::string::npos) << error;
}

TEST(MelodyCleaning, AWidePartFoldsPhraseByPhraseAndLongRestsClose) {
    // Two phrases in the middle octaves, one two octaves up, one note far below.
    auto melody = Line({60, 62, 64, 65, 67}, 0.5);
    for (auto n : Line({84, 86, 88, 86, 84}, 0.5)) melody.push_back({n.start + 3, n.end + 3, n.pitch});
    for (auto n : Line({64, 62, 60, 62, 24}, 0.5)) melody.push_back({n.start + 6, n.end + 6, n.pitch});
    std::vector<std::string> changes;
    FoldIntoTwoOctaves(melody, changes);
    for (const auto& n : melody) EXPECT_TRUE(n.pitch >= 48 && n.pitch <= 72 + 12) << n.pitch;
    // The high phrase moved as one: its steps are kept.
    EXPECT_EQ(melody[6].pitch - melody[5].pitch, 2);
    EXPECT_EQ(melody[5].pitch % 12, 0);
    EXPECT_EQ(changes.size(), 2u);

    // A rest of a million seconds becomes a few bars.
    auto rests = Line({60, 62, 64}, 0.5, 1e6);
    EXPECT_EQ(CloseLongRests(rests), 2);
    EXPECT_DOUBLE_EQ(rests[2].start - rests[1].end, kLongestRest);
}

TEST(Excerpt, EndsAtAPhraseEndWithinTheLengthAndStartsWhereAsked) {
    std::vector<Phrase> phrases;
    for (int p = 0; p < 20; ++p) {
        Phrase ph;
        for (int i = 0; i < 4; ++i) ph.push_back({p * 3.0 + i * 0.5, p * 3.0 + i * 0.5 + 0.5, 60 + i});
        phrases.push_back(ph);
    }
    // A level of two seconds per note.
    const auto seconds = [](const std::vector<Phrase>& some) {
        double s = 0;
        for (const auto& ph : some) s += 2.0 * double(ph.size());
        return s;
    };
    PhraseSpan e;
    std::string error;
    ASSERT_TRUE(ChooseExcerpt(phrases, 0, 60, seconds, e, error));
    EXPECT_EQ(e.first, 0u);
    EXPECT_EQ(e.count, 7u);  // 56 s; an eighth phrase would make 64
    ASSERT_TRUE(ChooseExcerpt(phrases, 30, 60, seconds, e, error));
    EXPECT_EQ(e.first, 10u);
    EXPECT_FALSE(ChooseExcerpt(phrases, 100, 60, seconds, e, error));

    // Bars follow the time signature: two bars of 3/4 at 96 ticks a quarter, then 4/4.
    TrackWriter meter;
    meter.Raw(0, {0xff, 0x58, 0x04, 3, 2, 24, 8}).Raw(576, {0xff, 0x58, 0x04, 4, 2, 24, 8});
    const MidiFile f = Read(MidiBytes(0, 96, {meter.Note(0, 60, 96)}));
    EXPECT_EQ(f.BarTick(1), 0u);
    EXPECT_EQ(f.BarTick(2), 288u);
    EXPECT_EQ(f.BarTick(3), 576u);
    EXPECT_EQ(f.BarTick(4), 960u);
}

TEST(Difficulty, MergingKeepsTheLongestNotesAndEveryPhraseStartsWhereItDid) {
    std::vector<Phrase> phrases = {{{0, 1, 60}, {1, 1.2, 62}, {1.2, 2, 64}, {2, 2.1, 65}}, {{3, 4, 67}, {4, 5, 69}}};
    auto merged = phrases;
    EXPECT_EQ(MergeNotes(merged, 4.0 / 6, false), 2);
    ASSERT_EQ(merged.size(), 2u);
    ASSERT_EQ(merged[0].size(), 2u);
    EXPECT_EQ(merged[0][0].pitch, 60);
    EXPECT_DOUBLE_EQ(merged[0][0].end, 1.2);  // the short D joined the C
    EXPECT_EQ(merged[0][1].pitch, 64);
    EXPECT_DOUBLE_EQ(merged[0][1].end, 2.1);  // and the F the E
    EXPECT_EQ(merged[1].size(), 2u);
    // Repeats go first when asked.
    std::vector<Phrase> repeated = {{{0, 1, 60}, {1, 2, 60}, {2, 3, 62}}};
    EXPECT_EQ(MergeNotes(repeated, 1.0, true), 1);
    EXPECT_DOUBLE_EQ(repeated[0][0].end, 2);
    // Down to a note a phrase and beyond: a phrase joins the one before it, held through the rest.
    merged = phrases;
    MergeNotes(merged, 0.1, false);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_DOUBLE_EQ(merged[0].back().end, 5);
}

TEST(Difficulty, MergingLeapsFirstDropsTheNotesALineLeapsToAndBackFrom) {
    const auto pitches = [](const Phrase& p) {
        std::vector<int> out;
        for (const auto& n : p) out.push_back(n.pitch);
        return out;
    };
    // A neighbour a seventh up, the longest note of the phrase: only leapsFirst takes it.
    const std::vector<Phrase> neighbour = {{{0, 0.5, 60}, {0.5, 0.8, 62}, {0.8, 2, 72}, {2, 2.5, 64}, {2.5, 3, 65}}};
    auto plain = neighbour, leaps = neighbour;
    MergeNotes(plain, 0.8, false);
    MergeNotes(leaps, 0.8, false, true);
    EXPECT_EQ(pitches(plain[0]), (std::vector<int>{60, 72, 64, 65}));
    EXPECT_EQ(pitches(leaps[0]), (std::vector<int>{60, 62, 64, 65}));
    EXPECT_DOUBLE_EQ(leaps[0][1].end, 2);  // the D held on through the C5's time
    // A leap that goes on the same way is a line, not a neighbour: the shortest note goes.
    const std::vector<Phrase> rising = {{{0, 0.5, 60}, {0.5, 0.8, 62}, {0.8, 2, 67}, {2, 2.5, 72}, {2.5, 3, 74}}};
    leaps = rising;
    MergeNotes(leaps, 0.8, false, true);
    EXPECT_EQ(pitches(leaps[0]), (std::vector<int>{60, 67, 72, 74}));
}

TEST(Difficulty, TheFirstNotesLaneLiesNearWhereTheFishWaits) {
    // The tune starts on its lowest note; the fish waits above the middle.
    const std::vector<Phrase> phrases = {{{0, 1, 60}, {1, 2, 62}, {2, 3, 64}, {3, 4, 65}, {4, 5, 67}}};
    const LevelGeometry g;
    const auto slots = MakeSlots(phrases, g);
    int first = -1;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].note == "C4") first = int(i);
    ASSERT_GE(first, 0);
    const float plain = std::abs(LaneCentre(g.laneTop, g.laneBottom, 7, 1) - g.startY);  // one lane below
    const float placed = std::abs(LaneCentre(g.laneTop, g.laneBottom, int(slots.size()), first) - g.startY);
    EXPECT_LT(placed, plain);
    EXPECT_LE(slots.size(), 7u + kMostExtraLanes);
    EXPECT_EQ(slots.front().note, "E3");  // three lanes added below A#3, a whole tone apart
}

// A note-on never released sounds for an hour; the level holds it as long as a singer can (or
// as a movable obstacle, a moment) and what is left of it is silence, which must end as a long
// rest of the music does, not as one pause line of thousands of dashes the loader refuses.
TEST(Difficulty, ANoteHeldForAnHourLeavesOnlyALongRestAfterIt) {
    const std::vector<Phrase> phrases = {
        {{0, 1, 60}, {1, 3601, 62}, {3601, 5401, 64}, {5401, 5402, 65}, {5402, 5403, 67}}};
    const LevelGeometry g;
    for (const Style& style : kStyles) {
        SCOPED_TRACE(style.name);
        const Built b = BuildNotation(phrases, style, g);
        EXPECT_GT(b.shortened, 0);
        for (const auto& line : b.lines) {
            if (line.empty() || line.front() != '-') continue;
            EXPECT_LE(double(line.size()) * style.pauseLength, kLongestRest * style.stretch + style.pauseLength)
                << line.size() << " dashes";
        }
        LevelSO level = MakeLevel(style, b.slots, Join(b.lines));
        level.InitForGame();
        EXPECT_TRUE(level.Faults().empty()) << level.Faults().front().reason;
        EXPECT_LT(PlayingTime(level, g), 150.0);
    }
}

// A level the loader refuses as built is refused before any repair is tried, naming the level.
TEST(Difficulty, ALevelTheLoaderRefusesIsNotRepaired) {
    const std::vector<Phrase> phrases = {{{0, 1, 60}, {1, 2, 62}}};
    const LevelGeometry g;
    Built b;
    b.slots = MakeSlots(phrases, g);
    b.lines = {"C4", std::string(100, '-'), "D4", "-"};
    ImportedLevel out;
    LevelReport report;
    std::string error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    EXPECT_FALSE(MakeSingable(b, kStyles[2], LevelContainerSO::Difficulty::Maestro, g, deadline, out, report, error));
    EXPECT_NE(error.find("the Maestro level cannot be played (the pause lasts 10"), std::string::npos) << error;
    EXPECT_NE(error.find("--track"), std::string::npos) << error;
}

TEST(Difficulty, TheGradingNamesWhatFails) {
    auto level = [](const char* name, int obstacles, double perMinute, double seconds, double added = 0) {
        ImportedLevel l;
        l.difficulty = name;
        l.obstacles = obstacles;
        l.laneChangesPerMinute = perMinute;
        l.playingTime = seconds;
        l.secondsAdded = added;
        return l;
    };
    struct Case {
        std::array<ImportedLevel, 3> levels;
        const char* says;  // "" when it grades
    };
    const Case cases[] = {
        {{level("Kids", 20, 9, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115)}, ""},
        {{level("Kids", 5, 9, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115)}, "fewer than 8"},
        {{level("Kids", 20, 9, 90), level("Normal", 70, 20, 110), level("Maestro", 70, 28, 115)}, "do not rise"},
        {{level("Kids", 20, 22, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115)}, "do not rise"},
        {{level("Kids", 20, 15, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115)}, "more than 13.8"},
        {{level("Kids", 20, 9, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 80)}, "beyond its speed"},
        // Added pauses: under a quarter of the rest of the level's time grades, a quarter does not.
        {{level("Kids", 20, 9, 90, 17), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115, 22.9)}, ""},
        {{level("Kids", 20, 9, 90), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115, 23)},
         "Maestro needs 23.0 s of added pauses"},
        {{level("Kids", 20, 9, 90, 18), level("Normal", 50, 20, 110), level("Maestro", 70, 28, 115)}, "Kids needs"},
    };
    for (const auto& c : cases) {
        const std::string grade = GradeLevels(c.levels, 60);
        if (*c.says == 0) EXPECT_EQ(grade, "");
        else EXPECT_NE(grade.find(c.says), std::string::npos) << grade;
    }
}

TEST(SongNames, TitlesAreNeverInstrumentsChannelsOrDefaultsAndAreOneLine) {
    const std::pair<const char*, const char*> titles[] = {
        {"Flute", ""},
        {"untitled", ""},
        {"MIDI Ch. 2", ""},
        {"Trombone", ""},
        {"Track 1", ""},
        {"Synth Bass (MIDI)", ""},
        {"Solo-Right", ""},
        {"MIDI 01", ""},
        {"The Boys of Carrigallen", "The Boys of Carrigallen"},
        {"@TTwinkle, Twinkle, Little Star", "Twinkle, Twinkle, Little Star"},
        {"Oh!\nSusanna\t", "Oh! Susanna"},
    };
    for (const auto& [track, title] : titles) EXPECT_EQ(TitleOf(track), title) << track;
    EXPECT_EQ(NameFromFileName("oh_susanna-2.mid"), "Oh Susanna 2");
    EXPECT_EQ(NameFromFileName("/some/where/greensleeves.MID"), "Greensleeves");

    // In a song: the title, else the file name; --name wins and is one line too.
    TrackWriter conductor;
    conductor.Name("Piano");
    ImportOptions o;
    o.fileName = "oh_susanna-2.mid";
    const Bytes bytes = MidiBytes(1, 96, {conductor, Walk(32)});
    EXPECT_EQ(ImportSongBytes(bytes, o, LevelGeometry{}).songName, "Oh Susanna 2");
    o.name = "My\nsong\r\x1b[2J";
    const ImportResult named = ImportSongBytes(bytes, o, LevelGeometry{});
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.songName, "My song [2J");
    EXPECT_EQ(named.songName.find_first_of("\n\r\x1b"), std::string::npos);
}

TEST(ImportBounds, HugeRestsAndLongFilesMakeASmallSongInBoundedTime) {
    // Rests of about 4.5 million seconds: the slowest tempo and the longest time value.
    TrackWriter t;
    t.Tempo(0, 0xffffff);
    for (int i = 0; i < 40; ++i) t.Note(i % 4 == 0 && i ? 0x0fffffff : 0, 60 + i % 5, 30);
    ImportOptions o;
    o.fileName = "rests.mid";
    const auto started = std::chrono::steady_clock::now();
    const ImportResult r = ImportSongBytes(MidiBytes(0, 1000, {t}), o, LevelGeometry{});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(r.toml.size(), 64u << 10);
    EXPECT_LE(r.levels[1].playingTime, 180);
    for (const auto& c : r.changes)
        if (c.find("rests longer") != std::string::npos) return;
    ADD_FAILURE() << "the long rests were not reported";
}

}  // namespace
}  // namespace puffkin
