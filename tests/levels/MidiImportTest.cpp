// The MIDI reader and the importer: files the tests write (formats 0 and 1, running status, tempo
// changes, chords, drums, broken files) and three tunes abc2midi wrote from ABC transcriptions
// (fixtures/midi, with the .abc sources beside them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "ContentFixture.h"
#include "MidiFixture.h"
#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "levels/MidiFile.h"
#include "levels/SongImporter.h"
#include "levels/UserSongs.h"
#include "pitch/HearingBand.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/TextStore.h"

namespace puffkin {
namespace {

using testing::Bytes;
using testing::MidiBytes;
using testing::TrackWriter;
using testing::Walk;

// Only the test of tunes written by another tool reads from here; the other tests build their MIDI
// data themselves.
const std::string kFixtures = std::string(PUFFKIN_TEST_FIXTURES) + "/midi";

// EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a value.
// After a failed read the caller still gets f, so tests should assert the sizes before they index
// into tracks or notes.
MidiFile ReadOk(const Bytes& bytes) {
    MidiFile f;
    std::string error;
    EXPECT_TRUE(MidiFile::Read(bytes, f, error)) << error;
    return f;
}

// The counterpart for files that must be refused. If the file is read after all, the test fails
// here and the returned text is whatever Read left in error.
std::string ReadError(const Bytes& bytes) {
    MidiFile f;
    std::string error;
    EXPECT_FALSE(MidiFile::Read(bytes, f, error));
    return error;
}

// Part 0 lets the importer choose the melody; 1 and up pick from the list ListParts gives, counted
// from one. The file name matters too, since the song id is made from it: "tune.mid" becomes
// "my-tune".
ImportResult Import(const Bytes& bytes, int part = 0, const std::string& fileName = "tune.mid") {
    ImportOptions o;
    o.part = part;
    o.fileName = fileName;
    return ImportSongBytes(bytes, o, LevelGeometry{});
}

TEST(MidiFile, Format0WithRunningStatusAndATempoChange) {
    // 96 ticks a quarter; 120 bpm for the first two quarters, then 60 bpm.
    TrackWriter t;
    // The trace in ticks: C4 sounds from 0 to 96, D4 from 96 to 192, and the tempo changes at 96.
    // At 0.5 s for the first quarter and 1 s for the second, D4 ends at 1.5 s.
    t.Tempo(0, 500000);
    t.Raw(0, {0x90, 60, 80}).Raw(96, {62, 80});  // running status: a second note-on
    t.Raw(0, {60, 0}).Tempo(0, 1000000);         // velocity 0 ends C4
    // These two data bytes still rely on the 0x90 sent before the tempo event, so the reader has
    // to keep the running status across a meta event. The stray note-off names E4, which was never
    // started.
    t.Raw(96, {62, 0}).Raw(0, {0x80, 64, 0});    // a stray note-off is ignored
    const MidiFile f = ReadOk(MidiBytes(0, 96, {t}));
    ASSERT_EQ(f.tracks.size(), 1u);
    const auto& notes = f.tracks[0].notes;
    // Stops the test before the indexing below if a note was lost or the stray note-off produced
    // one.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 60);
    EXPECT_EQ(notes[1].pitch, 62);
    EXPECT_DOUBLE_EQ(f.Seconds(notes[0].endTick), 0.5);
    EXPECT_DOUBLE_EQ(f.Seconds(notes[1].startTick), 0.5);
    EXPECT_DOUBLE_EQ(f.Seconds(notes[1].endTick), 1.5);  // the second quarter at 60 bpm
}

TEST(MidiFile, Format1TempoTrackAppliesToEveryTrackAndSmpteDivision) {
    TrackWriter conductor;
    conductor.Name("Title Song").Tempo(0, 250000);
    TrackWriter melody = Walk(4);
    // The name is written after the notes, so the reader must accept a track name anywhere in the
    // track and not just at its start.
    melody.Name("Lead");
    const MidiFile f = ReadOk(MidiBytes(1, 480, {conductor, melody}));
    // The conductor track has no notes but still counts as a track, which keeps the melody at
    // index 1.
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].name, "Title Song");
    EXPECT_EQ(f.tracks[1].name, "Lead");
    // The tempo stands only in the conductor track. The second note starts at tick 96 of 480 a
    // quarter, a fifth of 0.25 s, so at 0.05 s.
    EXPECT_NEAR(f.Seconds(f.tracks[1].notes[1].startTick), 96.0 / 480 * 0.25, 1e-12);

    // 25 frames of 40 ticks: a tick is a millisecond, whatever the tempo says.
    const std::uint16_t smpte = std::uint16_t(((256 - 25) << 8) | 40);
    // The high byte holds -25 as a two's complement byte, which marks the division as frames a
    // second. 25 * 40 gives 1000 ticks a second, so the third note, at tick 192, starts at 0.192
    // s.
    const MidiFile s = ReadOk(MidiBytes(0, smpte, {Walk(3)}));
    EXPECT_DOUBLE_EQ(s.Seconds(s.tracks[0].notes[2].startTick), 0.192);
}

TEST(MidiFile, BrokenFilesGetAnErrorThatNamesTheProblem) {
    const Bytes good = MidiBytes(0, 96, {Walk(8)});
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    };
    Bytes zeroTempo = MidiBytes(0, 96, {TrackWriter().Tempo(0, 0).Note(0, 60, 96)});
    // Both bytes are below 0x80, so they are data, and at the start of a track there is no earlier
    // status for them to run on.
    Bytes noStatus = MidiBytes(0, 96, {TrackWriter().Raw(0, {60, 90})});
    Bytes format2 = good;
    // In the header the id and length take bytes 0 to 7, the format 8 and 9, the track count 10
    // and 11, and the division 12 and 13, high byte first.
    format2[9] = 2;
    Bytes zeroDivision = good;
    zeroDivision[12] = zeroDivision[13] = 0;
    // The four length bytes decode to 33554431, seven bits from each, while just one byte of text
    // and the end-of-track event follow. The reader must check a length against what is left of
    // the track before using it.
    Bytes longMeta = MidiBytes(0, 96, {TrackWriter().Raw(0, {0xff, 0x01, 0x8f, 0xff, 0xff, 0x7f, 'a'})});
    // The row cut in a track loses five bytes: the four of the end-of-track event with its delta,
    // and the last byte of the final note-off. The chunk length still counts them, so the track
    // promises more than the file holds.
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"garbage", Bytes(300, 0x5a), "not a MIDI file"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 10), "not a MIDI file"},
        {"cut in a track", Bytes(good.begin(), good.end() - 5), "ends inside track 1"},
        {"tempo of zero", zeroTempo, "tempo of zero"},
        {"data without status", noStatus, "without a status"},
        {"format 2", format2, "format 2"},
        {"no ticks per quarter", zeroDivision, "0 ticks per quarter"},
        {"meta longer than its track", longMeta, "runs past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a piece of the message is compared, so its wording can change around the words that
        // name the problem.
        EXPECT_NE(ReadError(c.bytes).find(c.says), std::string::npos) << ReadError(c.bytes);
    }
    // Every prefix of a good file either reads or is refused; none crashes.
    for (std::size_t n = 0; n < good.size(); ++n) {
        MidiFile f;
        std::string error;
        if (!MidiFile::Read(Bytes(good.begin(), good.begin() + std::ptrdiff_t(n)), f, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(MidiFile, HugeFilesAreRefusedBeforeTheyAreRead) {
    const auto dir = std::filesystem::temp_directory_path() / "puffkin-midi-huge";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "huge.mid").string();
    {
        // Seeking past the limit and writing one byte makes a file that is too large without
        // filling it. The inner scope closes the stream, so the byte is on disk before ReadFile
        // looks at the file.
        std::ofstream out(path, std::ios::binary);
        out.seekp(std::streamoff(MidiFile::kMaxBytes) + 1);
        out.put('\0');
    }
    MidiFile f;
    std::string error;
    EXPECT_FALSE(MidiFile::ReadFile(path, f, error));
    EXPECT_NE(error.find("MiB"), std::string::npos) << error;
    // Bytes already in memory meet the same limit; one byte over is enough to be refused.
    EXPECT_FALSE(MidiFile::Read(Bytes(MidiFile::kMaxBytes + 1, 0), f, error));
    // Too many notes for a melody, in a file of normal size.
    TrackWriter many;
    // One note-on more than the limit, all at tick 0 and with no note-offs, so the limit must hold
    // for notes that are never ended as well.
    for (std::size_t i = 0; i <= MidiFile::kMaxNotes; ++i) many.Raw(0, {0x90, 60, 1});
    EXPECT_NE(ReadError(MidiBytes(0, 96, {many})).find("notes"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(SongImporter, ChoosesTheMelodyOverChordsAndDrumsAndReducesChordsToTheTopNote) {
    TrackWriter chords;  // channel 2: block chords whose top note walks
    const int tops[] = {55, 57, 59, 60, 62, 60, 59, 57};
    for (int i = 0; i < 32; ++i) chords.Chord(0, {48, 52, tops[i % 8]}, 96, 1);
    TrackWriter drums;  // channel 10: more notes than anything else
    for (int i = 0; i < 128; ++i) drums.Note(0, 36, 24, 9);
    const Bytes file = MidiBytes(1, 96, {TrackWriter().Name("Walking"), chords, Walk(32), drums});
    MidiFile f = ReadOk(file);
    const auto parts = ListParts(f);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[0].chordsOnly());
    EXPECT_TRUE(parts[2].drums);

    const ImportResult r = Import(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.part.track, 3);
    EXPECT_EQ(r.songName, "Walking");

    // Asked for, the chord part is sung on its top notes.
    const ImportResult top = Import(file, 1);
    ASSERT_TRUE(top.ok) << top.error;
    ContentLoader loader(false);
    auto song = loader.LoadSongText(top.toml, "top.toml");
    ASSERT_TRUE(song);
    song->song->InitForGame();
    int sung = 0;
    for (const auto& m : song->song->GetLevel(LevelContainerSO::Difficulty::Maestro)->notation()) {
        if (m.type != LevelSO::MarkType::Obstacle && m.type != LevelSO::MarkType::MovableObstacle) continue;
        EXPECT_TRUE(std::find(std::begin(tops), std::end(tops), int(m.midi)) != std::end(tops)) << m.midi;
        ++sung;
    }
    EXPECT_GT(sung, 0);
    EXPECT_NE(top.changes.front().find("top note"), std::string::npos);
}

TEST(SongImporter, FilesWithoutASingableMelodyAreRefused) {
    TrackWriter drumsOnly;
    for (int i = 0; i < 8; ++i) drumsOnly.Note(0, 38, 48, 9);
    TrackWriter chordsOnly;
    for (int i = 0; i < 16; ++i) chordsOnly.Chord(0, {60, 64, 67}, 96);
    TrackWriter fast;  // a note every 10 ms, each ending before the next
    for (int i = 0; i < 400; ++i) fast.Note(i ? 1 : 0, 60 + i % 7, 1);
    TrackWriter flood;  // a note every millisecond, each still sounding when the next starts
    for (int i = 0; i < 4000; ++i) flood.On(i ? 1 : 0, 48 + i * 7 % 30).Off(0, 48 + (i + 29) * 7 % 30);
    TrackWriter even;  // one note over and over: nothing to grade
    for (int i = 0; i < 40; ++i) even.Note(0, 60, 96);
    TrackWriter tooFew;
    tooFew.Note(0, 60, 96).Note(0, 62, 96);
    TrackWriter zigzag;
    zigzag.Tempo(0, 333333);
    for (int i = 0; i < 48; ++i) zigzag.Note(0, i % 2 ? 72 - i % 24 / 2 : 48 + i % 24 / 2, 48);
    struct Case {
        const char* what;
        Bytes bytes;
        int part;
        const char* says;
    };
    const Case cases[] = {
        {"no notes", MidiBytes(0, 96, {TrackWriter().Name("Silence")}), 0, "no notes"},
        {"only drums", MidiBytes(0, 96, {drumsOnly}), 0, "only drums"},
        {"drums asked for", MidiBytes(0, 96, {drumsOnly}), 1, "drum channel"},
        {"only chords", MidiBytes(0, 96, {chordsOnly}), 0, "only chords"},
        {"very fast notes", MidiBytes(0, 1000, {TrackWriter().Tempo(0, 1000000), fast}), 0,
         "quicker than anyone sings"},
        {"very fast notes asked for", MidiBytes(0, 1000, {TrackWriter().Tempo(0, 1000000), fast}), 1,
         "quicker than anyone sings"},
        {"one note throughout", MidiBytes(0, 96, {even}), 0, "do not grade"},
        // Every note two octaves from the one before, eighths at 180 bpm: however it is merged
        // or slowed, Maestro would be more waiting than music.
        {"leaps too quick for any pause", MidiBytes(0, 96, {zigzag}), 0, "added pauses"},
        {"a flood of overlapping notes", MidiBytes(0, 500, {flood}), 0, "quicker than anyone sings"},
        {"too few notes", MidiBytes(0, 96, {tooFew}), 0, "only 2 notes"},
        {"no such part", MidiBytes(0, 96, {Walk(8)}), 4, "no part 4"},
        {"not MIDI", Bytes(64, 'x'), 0, "not a MIDI file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult r = Import(c.bytes, c.part);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.toml.empty());
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

// Every level of an imported song reads back, compiles without a dropped line and passes the
// passage rule at its difficulty; every level has hints, and only Maestro movable obstacles.
void ExpectPlayable(const ImportResult& r) {
    ASSERT_TRUE(r.ok) << r.error;
    ContentLoader loader(false);
    auto song = loader.LoadSongText(r.toml, r.songId + ".toml");
    ASSERT_TRUE(song) << (loader.errors().empty() ? "" : loader.errors().back());
    EXPECT_EQ(song->song->_uniqueId, r.songId);
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        LevelSO& level = *song->song->GetLevel(LevelContainerSO::Difficulty(d));
        LevelSource source;
        source.notationLine = 1;
        const LevelReport report = CheckLevel(level, source, LevelGeometry{}, LevelContainerSO::Difficulty(d));
        EXPECT_TRUE(report.dropped.empty());
        EXPECT_TRUE(report.impossible.empty()) << report.impossible.size() << " passages cannot be sung";
        EXPECT_TRUE(HearingBand::Contains(int(report.lowestTone)) && HearingBand::Contains(int(report.highestTone)));
        const ImportedLevel& made = r.levels[std::size_t(d)];
        EXPECT_LT(made.secondsAdded, songimport::kMostAddedShare * (made.playingTime - made.secondsAdded))
            << made.secondsAdded << " s of pauses added in " << made.playingTime << " s";
        int hints = 0, movables = 0;
        for (const auto& m : level.notation()) {
            hints += m.type == LevelSO::MarkType::Sound;
            movables += m.type == LevelSO::MarkType::MovableObstacle;
        }
        EXPECT_GT(hints, 0);
        if (d < 2) {
            EXPECT_EQ(movables, 0);  // movable obstacles are Maestro's
        }
    }
}

TEST(SongImporter, QuickMelodiesGetLongerPausesAndStillTheTempoOfTheFile) {
    // Eighths at 180 bpm climbing by steps and falling an octave and more each bar: the falls
    // are too quick to swim as written.
    TrackWriter quick;
    quick.Tempo(0, 333333);
    for (int i = 0; i < 48; ++i) quick.Note(0, 55 + (i % 8) * 2 - (i / 8 % 2) * 3, 48);
    const ImportResult r = Import(MidiBytes(0, 96, {quick}));
    ExpectPlayable(r);
    EXPECT_GT(r.levels[1].pausesLengthened + r.levels[2].pausesLengthened, 0);
    bool lengthened = false;
    for (const auto& c : r.changes) lengthened = lengthened || c.find("pauses lengthened") != std::string::npos;
    EXPECT_TRUE(lengthened);

    // Phrases after long rests that leap far from where the fish waited are reached all the same
    // (a shorter rest, a lead-in note or the note before held on).
    TrackWriter leaps;
    for (int i = 0; i < 16; ++i) {
        const int up[] = {48, 50, 52, 53, 55}, down[] = {72, 71, 69, 67, 65};
        for (int k = 0; k < 5; ++k) leaps.Note(k == 0 && i ? 960 : 0, i % 2 ? down[k] : up[k], 96);
    }
    const ImportResult far = Import(MidiBytes(0, 96, {leaps}));
    ASSERT_TRUE(far.ok) << far.error;
    ExpectPlayable(far);
    int reached = 0;
    for (const auto& l : far.levels) reached += l.leadIns + l.restsShortened + l.notesHeld;

    EXPECT_GT(reached, 0);

    // A phrase that starts far away after a short rest: the note before is held on through the
    // rest, so the singer keeps singing and the change is a sung-through one.
    TrackWriter shortRests;
    for (int i = 0; i < 16; ++i) {
        const int up[] = {48, 50, 52, 53, 55}, down[] = {72, 71, 69, 67, 65};
        for (int k = 0; k < 5; ++k) shortRests.Note(k == 0 && i ? 288 : 0, i % 2 ? down[k] : up[k], 96);
    }
    const ImportResult heldOn = Import(MidiBytes(0, 96, {shortRests}));
    ExpectPlayable(heldOn);
    int holds = 0;
    for (const auto& l : heldOn.levels) holds += l.notesHeld;
    EXPECT_GT(holds, 0);
    EXPECT_NE(heldOn.toml.find("; held through the rest"), std::string::npos);

    // A note held for a minute is cut to what a singer holds; the song still loads.
    TrackWriter held = Walk(24);
    held.Note(0, 64, 96 * 120);
    const ImportResult longNote = Import(MidiBytes(0, 96, {held}));
    ExpectPlayable(longNote);
    EXPECT_TRUE(std::any_of(longNote.changes.begin(), longNote.changes.end(), [](const std::string& c) {
        return c.find("the longest a singer holds") != std::string::npos;
    }));

    // Halving the tempo of a slow tune doubles the time its melody takes.
    const ImportResult a = Import(MidiBytes(0, 96, {Walk(24)}));
    const ImportResult b = Import(MidiBytes(0, 96, {Walk(24, 0, 60, 1000000)}));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_NEAR(b.melodySeconds, 2 * a.melodySeconds, 1e-9);
    EXPECT_GT(b.levels[1].playingTime, a.levels[1].playingTime);
}

TEST(SongImporter, TunesWrittenByAnotherToolImportPlayably) {
    struct Case {
        const char* file;
        int format;
        int track;
        const char* name;
    };
    // Oh! Susanna carries an accompaniment of chords and a bass; Greensleeves a tempo change and a
    // range above what the tracker hears (it moves down an octave).
    const Case cases[] = {
        {"oh-susanna.mid", 1, 2, "Oh! Susanna"},
        {"greensleeves.mid", 0, 1, "Greensleeves"},
        {"auld-lang-syne.mid", 0, 1, "Auld Lang Syne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MidiFile f;
        std::string error;
        ASSERT_TRUE(MidiFile::ReadFile(kFixtures + "/" + c.file, f, error)) << error;
        EXPECT_EQ(f.format, c.format);
        ImportOptions o;
        o.fileName = c.file;
        const ImportResult r = ImportSong(f, o, LevelGeometry{});
        ExpectPlayable(r);
        // Tracks count from one. Oh! Susanna has its melody in track 2, so here the importer
        // cannot simply take the first.
        EXPECT_EQ(r.part.track, c.track);
        EXPECT_EQ(r.songName, c.name);
        EXPECT_GT(r.levels[2].movables, 0);
        // Maestro must offer more bonuses than Normal for the same tune.
        EXPECT_GT(r.levels[2].bonuses, r.levels[1].bonuses);
        // The same file makes the same song.
        EXPECT_EQ(ImportSong(f, o, LevelGeometry{}).toml, r.toml);
    }
}

// Files nobody here wrote (fixtures/midi-real, SOURCES.md): the part a person judged to carry the
// tune is chosen in at least nine of ten files of several parts, and every song made holds the
// passage rule, grades, and plays its Normal level in one to three minutes.
TEST(SongImporter, RealFilesGiveTheJudgedMelodyAndSongsThatGrade) {
    struct Case {
        const char* file;
        std::vector<int> melody;  // the judged parts (copies of the tune count); empty: no tune in the file
    };
    const Case cases[] = {
        {"abc_boys_of_carrigallen.mid", {1}},
        {"abc_coleraine.mid", {1}},
        {"abc_dergasn_nigun.mid", {1}},
        {"abc_horses_branle.mid", {1}},
        {"abc_new_york_girls.mid", {1}},
        {"chuck_bwv772_invention1.mid", {}},
        {"faust_daisy.mid", {1}},
        {"faust_pachelbel_canon.mid", {1, 2, 3}},
        {"faust_turkish_march.mid", {1}},
        {"faust_what_a_friend.mid", {1}},
        {"freedink_104_schubert_serenade.mid", {1}},
        {"freedink_105_debussy_reverie.mid", {1}},
        {"freedink_7_darklands.mid", {5}},
        {"freedink_insper.mid", {}},
        {"freedink_lively.mid", {1}},
        {"freedink_love.mid", {}},
        {"kobo_trance1.mid", {}},
        {"liquidwar_colossus.mid", {2}},
        {"mma_frankie.mid", {5, 9}},
        {"mma_twinkle.mid", {}},
        {"mma_twinkle_kar.kar", {}},
        {"openmsx_busy_schedule.mid", {5}},
        {"openmsx_careless_perc_redfarn.mid", {1, 3}},
        {"openmsx_keep_on_rolling.mid", {1}},
        {"openmsx_modern_motion.mid", {}},
        {"openmsx_the_hobo_redfarn.mid", {1, 3}},
        {"openmsx_tttheme2.mid", {5, 6}},
        {"pianobooster_clair_de_la_lune.mid", {1}},
        {"pianobooster_frere_jacques.mid", {2}},
        {"pianobooster_lavenders_blue.mid", {1}},
        {"pinball_hurd_freesoftwaresong.mid", {1}},
        {"pinball_hurd_intro.mid", {}},
        {"pyo_mapleleafrag.mid", {1}},
        {"yoshimi_out_there.mid", {1}},
    };
    int multiPart = 0, right = 0;
    std::string misses;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MidiFile f;
        std::string error;
        ASSERT_TRUE(MidiFile::ReadFile(std::string(PUFFKIN_TEST_FIXTURES) + "/midi-real/" + c.file, f, error)) << error;
        ImportOptions o;
        o.fileName = c.file;
        const ImportResult r = ImportSong(f, o, LevelGeometry{});
        // Without a tune importing its best line or refusing are both fair; what imports is playable.
        if (c.melody.empty() && !r.ok) continue;
        ExpectPlayable(r);
        if (!r.ok || c.melody.empty()) continue;
        EXPECT_EQ(songimport::GradeLevels(r.levels, r.excerptSeconds), "");
        EXPECT_LE(r.levels[1].playingTime, 180);
        if (r.excerptSeconds + 1 < r.melodySeconds) {
            EXPECT_GE(r.levels[1].playingTime, 60);  // cut to fit: the whole length is used
        }
        const auto parts = ListParts(f);
        const int pitched = int(std::count_if(parts.begin(), parts.end(), [](const MidiPart& p) { return !p.drums; }));
        if (pitched < 2) continue;
        ++multiPart;
        if (std::find(c.melody.begin(), c.melody.end(), r.part.number) != c.melody.end()) ++right;
        else misses += std::string(" ") + c.file + " (part " + std::to_string(r.part.number) + ")";
    }
    EXPECT_GE(right * 10, multiPart * 9) << right << " of " << multiPart << " right; missed:" << misses;
}

TEST(SongImporter, AMelodyTooLongToRetimeInTimeIsRefusedAndNotWaitedFor) {
    // Leaps and rests at random, quicker than anyone sings: the game waits for no import longer
    // than the budget.
    TrackWriter wild;
    std::uint32_t seed = 1;
    for (int i = 0; i < 1500; ++i) {
        seed = seed * 1103515245u + 12345u;
        wild.Note((seed >> 16) % 4 == 0 ? 200 : 0, 48 + int((seed >> 8) % 25), 60);
    }
    ImportOptions o;
    o.fileName = "wild.mid";
    o.maxSeconds = 0.002;  // its rests need no repair now that the fish waits on the next lane
    const auto started = std::chrono::steady_clock::now();
    const ImportResult r = ImportSongBytes(MidiBytes(0, 480, {wild}), o, LevelGeometry{});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("takes too long"), std::string::npos) << r.error;
    EXPECT_LT(took, 2.0);
    // A melody of thousands of notes makes a song of its opening, in about two minutes at Normal.
    TrackWriter many;
    const int tune[] = {60, 62, 64, 60, 64, 65, 67, 69, 67, 65, 64, 62};
    for (int i = 0; i < 4000; ++i) many.Note(i % 12 == 0 && i ? 48 : 0, tune[i % 12], 96);
    const ImportResult opening = Import(MidiBytes(0, 96, {many}));
    ASSERT_TRUE(opening.ok) << opening.error;
    EXPECT_NEAR(opening.levels[1].playingTime, 120, 30);
    EXPECT_LT(opening.excerptSeconds, opening.melodySeconds / 10);
}

TEST(SongImporter, SongIdsAreStableDistinctAndNeverBuiltIn) {
    EXPECT_EQ(ImportedSongId("tune.mid"), "my-tune");
    EXPECT_EQ(ImportedSongId("/some/folder/tune.mid"), "my-tune");
    // The case of the extension is ignored, but that of the name is not: "tune.mid" and "Tune.mid"
    // are separate entries in the set below.
    EXPECT_EQ(ImportedSongId("Tune.mid"), ImportedSongId("Tune.MID"));
    std::set<std::string> ids;
    // Names that differ only in case, spaces, dashes or non-ASCII letters, and names with nothing
    // usable in them, must still give ten ids. If two of them fell together, one import would
    // replace the other.
    for (const char* name : {"tune.mid", "Tune.mid", "tu ne.mid", "tu-ne.mid", "tu_ne.mid", "tu--ne.mid",
                             "t\xc3\xbcne.mid", "tune-.mid", ".mid", "??.mid"})
        ids.insert(ImportedSongId(name));
    EXPECT_EQ(ids.size(), 10u);
    for (const auto& id : ids) EXPECT_TRUE(ContentLoader::IsValidSongId(id)) << id;

    ContentLoader loader(false);
    const LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    ASSERT_TRUE(content.ok());
    // rfind with position 0 looks only at the start of the id and returns 0 exactly when it begins
    // with "my-". As long as no built-in id does, an imported song cannot take its place.
    for (const auto& song : content.pack.levelContainers()) EXPECT_NE(song->_uniqueId.rfind("my-", 0), 0u);
}

// Imported Kids levels are held to the busiest built-in Kids level: the importer's figure may not
// exceed what the content shows.
TEST(SongImporter, TheKidsLimitIsNoBusierThanTheBusiestBuiltInKidsLevel) {
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    ASSERT_TRUE(content.ok());
    double busiest = 0;
    for (std::size_t i = 0; i < content.songs.size(); ++i) {
        LevelSO& kids = *content.pack.levelContainers()[i]->GetLevel(LevelContainerSO::Difficulty::Kids);
        const LevelReport report =
            CheckLevel(kids, content.songs[i].sources[0], LevelGeometry{}, LevelContainerSO::Difficulty::Kids);
        busiest = std::max(busiest, report.demand.laneChangesPerMinute);
    }
    EXPECT_GT(busiest, 0);
    EXPECT_LE(songimport::kKidsMostLaneChangesPerMinute, busiest + 0.005);
}

// Adds nothing to the content folder fixture, but gives these tests a suite name of their own.
class UserSongsTest : public testing::ContentFolder {};

TEST_F(UserSongsTest, StoredSongsFollowTheBuiltInOnesAndBrokenOnesAreLeftOut) {
    WriteMinimalContent("\"a\"");
    Write("songs/a.toml", Song("a"));
    FolderTextStore store((_dir / "user").string(), ".toml");
    std::string error;
    ASSERT_TRUE(store.Write("my-b", Song("my-b"), error)) << error;
    // The unclosed "[kids" makes this text invalid TOML. The store accepts it all the same, since
    // it keeps text without reading it, and the fault shows only when the songs are added.
    ASSERT_TRUE(store.Write("my-broken", "id = \"my-broken\"\n[kids\n", error));
    // The entry is called my-c but its text carries the id "a", so a clash has to be found by the
    // id inside the song and not by the name in the store.
    ASSERT_TRUE(store.Write("my-c", Song("a"), error));  // the id of a built-in song

    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    std::vector<std::string> errors;
    // A song that fails is left out with an error and the next one is still tried. The names are
    // written in alphabetical order, so the errors come in the same order whether the store sorts
    // them or not.
    UserSongs::AddTo(content, store, errors);
    ASSERT_EQ(content.pack.levelContainers().size(), 2u);
    EXPECT_EQ(content.pack.levelContainers()[1]->_uniqueId, "my-b");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("my-broken.toml"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("already in the table"), std::string::npos) << errors[1];
}

TEST_F(UserSongsTest, StoringReplacesTheSameSongAndNeverABuiltInOne) {
    WriteMinimalContent("\"a\"");
    Write("songs/a.toml", Song("a"));
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    FolderTextStore store((_dir / "user").string(), ".toml");

    ImportResult r = Import(MidiBytes(0, 96, {Walk(24)}), 0, "walk.mid");
    ASSERT_TRUE(r.ok) << r.error;
    std::string error;
    EXPECT_EQ(UserSongs::Store(content.pack, 1, store, r, error), 1) << error;
    EXPECT_EQ(UserSongs::Store(content.pack, 1, store, r, error), 1) << error;  // again: the same row
    EXPECT_EQ(content.pack.levelContainers().size(), 2u);
    EXPECT_EQ(store.Names(), std::vector<std::string>{"my-walk"});
    EXPECT_FALSE(content.pack.levelContainers()[1]->GetLevel(LevelContainerSO::Difficulty::Kids)->notation().empty());

    ImportResult clash = r;
    clash.songId = "a";
    clash.toml.replace(clash.toml.find("id = \"my-walk\""), 14, "id = \"a\"");
    EXPECT_EQ(UserSongs::Store(content.pack, 1, store, clash, error), -1);
    EXPECT_NE(error.find("built-in"), std::string::npos) << error;

    // A store that cannot be written leaves the pack as it was.
    std::ofstream(_dir / "blocked") << "a file where the folder would be";
    FolderTextStore blocked((_dir / "blocked" / "songs").string(), ".toml");
    ImportResult other = Import(MidiBytes(0, 96, {Walk(20)}), 0, "other.mid");
    EXPECT_EQ(UserSongs::Store(content.pack, 1, blocked, other, error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(content.pack.levelContainers().size(), 2u);
}

TEST_F(UserSongsTest, AtomicWritesReplaceWholeFilesAndLeaveNoTemporaryFiles) {
    const std::string path = (_dir / "deep" / "file.txt").string();
    std::string error;
    // Nothing in this test creates the folder "deep", so the writer has to make missing parent
    // folders itself.
    ASSERT_TRUE(WriteFileAtomically(path, "first", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(path, "second", error)) << error;
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "second");
    int files = 0;
    // Counts the regular files in the folder; a temporary file left by either write would make it
    // two.
    for (const auto& e : std::filesystem::directory_iterator(_dir / "deep")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // file.txt is a file and cannot act as a folder, so this write has to report an error.
    EXPECT_FALSE(WriteFileAtomically((_dir / "deep" / "file.txt" / "inside").string(), "x", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace puffkin
