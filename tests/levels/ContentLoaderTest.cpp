/*
 * Runs the loader on small content folders written for each test, then on the game's own content.
 * A load ends in one of three ways, and the tests keep them apart: a fault in the pack file or the
 * tutorial is fatal, a broken song or setting gives an error while the rest still loads, and a
 * doubtful key or translation gives only a warning. Messages carry the file and, where there is
 * one, the line, so many cases count lines in the text they write. The last two tests hold the
 * shipped songs to rules of their own.
 */
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "levels/ContentLoader.h"
#include "levels/LevelChecker.h"
#include "platform/system/Log.h"

namespace puffkin {
namespace {

using Loader = puffkin::testing::ContentFolder;

// Messages are matched by a part, so a test pins down the place and the reason without fixing the
// whole wording.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(Loader, LoadsPackSongsTutorialAndSettings) {
    // The pack lists b before a, so the checks below show that the songs come in the pack's order
    // and not in alphabetical order.
    WriteMinimalContent("\"b\", \"a\"");
    Write("songs/a.toml", Song("a"));
    // Each timing key gets a value of its own, so a value read into the wrong field would show.
    // [normal] leaves the timing keys out, to show the defaults.
    Write("songs/b.toml",
          "id = \"b\"\nname = \"Bee\"\n"
          "[kids]\nspeed = 3\nnoteLength = 0.75\npauseLength = 1.5\nsoundLength = 2.5\n"
          "soundPauseLength = 0.5\nafterMovablePauseLength = 0.25\n"
          "slots = [ { note = \"C4\", start = \"B3\", end = \"C#4\" }, { note = \"E4\", start = \"D#4\", end = \"F4\" "
          "} ]\n"
          "notation = '''\nC4\nE4\n'''\n"
          "[normal]\nnotation = 'C4'\n[maestro]\nnotation = '''C4\nD4'''\n");
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    ASSERT_TRUE(content.ok()) << content.fatalError;
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(content.errors.empty()) << content.errors.front();
    ASSERT_EQ(content.pack.levelContainers().size(), 2u);
    EXPECT_EQ(content.pack.levelContainers()[0]->GetUniqueId(LevelContainerSO::Difficulty::Kids), "bKids");
    EXPECT_EQ(content.pack.levelContainers()[1]->levelName(), "Song a");

    const LevelSO& kids = *content.pack.levelContainers()[0]->GetLevel(LevelContainerSO::Difficulty::Kids);
    EXPECT_FLOAT_EQ(kids.speed(), 3.0f);
    EXPECT_FLOAT_EQ(kids.noteLength(), 0.75f);
    EXPECT_FLOAT_EQ(kids.pauseLength(), 1.5f);
    EXPECT_FLOAT_EQ(kids.soundLength(), 2.5f);
    EXPECT_FLOAT_EQ(kids.soundPauseLength(), 0.5f);
    EXPECT_FLOAT_EQ(kids.afterMovablePauseLength(), 0.25f);
    ASSERT_EQ(kids._slots.size(), 2u);
    EXPECT_EQ(kids._slots[1].start, "D#4");
    // TOML itself drops the newline right after the opening quotes but keeps the one before the
    // closing quotes.
    EXPECT_EQ(kids._notation, "C4\nE4\n");                    // verbatim, leading newline trimmed
    EXPECT_EQ(content.songs[0].sources[0].notationLine, 12);  // line after "notation = '''"

    const LevelSO& normal = *content.pack.levelContainers()[0]->GetLevel(LevelContainerSO::Difficulty::Normal);
    EXPECT_FLOAT_EQ(normal.speed(), 3.5f);  // defaults
    EXPECT_FLOAT_EQ(normal.noteLength(), 0.6f);

    ASSERT_TRUE(content.tutorial);
    EXPECT_FLOAT_EQ(content.tutorial->speed(), 2.5f);
    EXPECT_EQ(content.tutorialName, "Tutorial");
    EXPECT_FLOAT_EQ(content.settings.relativeHoleSize, 0.12f);
    EXPECT_FLOAT_EQ(content.settings.relativeVerticalPadding, 0.1f);
}

// One way to break a song: the text is the whole of songs/bad.toml, and the expected part must
// appear in the error it causes.
struct BadSong {
    const char* what;
    std::string text;
    std::string expected;  // part of the one error line
};

// Each case puts the broken song between a good one and one whose file does not exist. The good
// song must load, and each of the other two must give exactly one error, in the order of the pack.
// Some cases have further faults, such as no [normal] or [maestro] level, and still only one line
// may come out.
TEST_F(Loader, BrokenSongIsLeftOutWithOneLine) {
    // A fault in one line of notation is reported at that line, and a fault of the whole notation
    // at the line of its key: 7 and 5 in the songs made by Song(). The value 1e-320 is above zero
    // as a double but becomes 0 as a float, so it has to be caught by the range; as a double it
    // prints as 9.99989e-321. A9 is MIDI 129, past the top of 127, which is G9. The held note is
    // D4 and 59 stars at 10 s each, 600 s in all.
    const BadSong cases[] = {
        {"syntax error", "id = \"bad\"\nname = \"Bad\n[kids]\n", "songs/bad.toml:2:"},
        {"missing level", "id = \"bad\"\nname = \"Bad\"\n[kids]\nnotation = 'C4'\n[normal]\nnotation = 'C4'\n",
         "has no [maestro] level"},
        {"empty notation", Song("bad", "; nothing here\n\n"), "songs/bad.toml:5: notation in [kids] is empty"},
        {"slot not a note",
         "id = \"bad\"\nname = \"Bad\"\n[kids]\nslots = [ { note = \"C4\", start = \"B3\", end = \"Cb4\" } ]\n"
         "notation = 'C4'\n[normal]\nnotation = 'C4'\n[maestro]\nnotation = 'C4'\n",
         "songs/bad.toml:4: slot 1 in [kids]: end \"Cb4\" is not a note"},
        {"speed not a number", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = \"fast\"\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] must be a number"},
        {"speed zero", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = 0\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] is 0; it must be from 0.5 to 30 world units a second"},
        // Values that would stall the countdown or make a level nobody can play.
        {"speed 0 as a float", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = 1e-320\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] is 9.99989e-321; it must be from 0.5 to 30"},
        {"speed a crawl", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = 1e-7\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] is 1e-07; it must be"},
        {"speed not a number", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = nan\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] is nan"},
        {"speed beyond floats", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = 1e300\nnotation = 'C4'\n",
         "songs/bad.toml:4: speed in [kids] is 1e+300"},
        {"note length infinite", "id = \"bad\"\nname = \"Bad\"\n[kids]\nnoteLength = inf\nnotation = 'C4'\n",
         "songs/bad.toml:4: noteLength in [kids] is inf; it must be from 0.05 to 10 s"},
        {"pause 0 as a float", "id = \"bad\"\nname = \"Bad\"\n[kids]\npauseLength = 1e-320\nnotation = 'C4'\n",
         "songs/bad.toml:4: pauseLength in [kids] is 9.99989e-321; it must be 0 or from 0.01 to 10 s"},
        {"pause of a week", "id = \"bad\"\nname = \"Bad\"\n[kids]\npauseLength = 600000\nnotation = 'C4'\n",
         "songs/bad.toml:4: pauseLength in [kids] is 600000"},
        {"a rest of 100,000 dashes", Song("bad", "C4\n" + std::string(100000, '-') + "\nC4\n"),
         "songs/bad.toml:7: \"" + std::string(40, '-') + "...\" in [kids]: the pause lasts 100000 s"},
        {"a level of over an hour",
         Song(
             "bad", "C4\n" +
                        [] {
                            // Here the total is at fault and not a single line: the rests are
                            // spread over 61 lines, so the error names the notation as a whole,
                            // unlike the single line of 100,000 dashes above.
                            std::string rests;
                            for (int i = 0; i < 61; ++i)
                                rests += "------------------------------------------------------------\n";
                            return rests;
                        }()),
         "songs/bad.toml:5: notation in [kids]: the level lasts over 60 minutes"},
        {"note above G9", Song("bad", "C4\nA9\n"),
         "songs/bad.toml:7: \"A9\" in [kids]: obstacle line: \"A9\" is MIDI 129"},
        {"lane start above end",
         "id = \"bad\"\nname = \"Bad\"\n[kids]\nslots = [ { note = \"C4\", start = \"D4\", end = \"B3\" } ]\n"
         "notation = 'C4'\n[normal]\nnotation = 'C4'\n[maestro]\nnotation = 'C4'\n",
         "songs/bad.toml:4: slot 1 in [kids]: the lane's start is above its end"},
        {"note outside its lane",
         "id = \"bad\"\nname = \"Bad\"\n[kids]\nslots = [ { note = \"C5\", start = \"B4\", end = \"C#5\" } ]\n"
         "notation = '''\nC5\nC4\n'''\n[normal]\nnotation = 'C4'\n[maestro]\nnotation = 'C4'\n",
         "songs/bad.toml:7: \"C4\" in [kids]: the note has no lane of its own"},
        {"no lanes", Song("bad", "%C4\n-\n"),
         "songs/bad.toml:5: notation in [kids]: the level has no obstacle or bonus"},
        {"a note held 600 s",
         "id = \"bad\"\nname = \"Bad\"\n[kids]\nnoteLength = 10\nnotation = '''\nD4" + std::string(59, '*') +
             "\n'''\n[normal]\nnotation = 'C4'\n[maestro]\nnotation = 'C4'\n",
         "songs/bad.toml:6: \"D4*****"},
        {"no id", "name = \"Bad\"\n", "the song has no id"},
        {"id unsafe for keys", "id = \"a b\"\nname = \"Bad\"\n", "may hold only letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The files are written anew for each case, so bad.toml always holds only the text of the
        // current one.
        WriteMinimalContent("\"good\", \"bad\", \"missing\"");
        Write("songs/good.toml", Song("good"));
        Write("songs/bad.toml", c.text);
        ContentLoader loader(false);
        LoadedContent content = loader.LoadContent(_dir);
        ASSERT_TRUE(content.ok());
        ASSERT_EQ(content.pack.levelContainers().size(), 1u);
        EXPECT_EQ(content.pack.levelContainers()[0]->_uniqueId, "good");
        // Two errors exactly: one for the broken song and one for the missing file. The size is
        // asserted before the entries are read.
        ASSERT_EQ(content.errors.size(), 2u);
        EXPECT_TRUE(Contains(content.errors[0], c.expected)) << content.errors[0];
        // The line of 100,000 dashes is the case that matters here: it is quoted as its first 40
        // characters and "...".
        EXPECT_LT(content.errors[0].size(), 300u) << "a message quotes only an excerpt of a line";
        EXPECT_TRUE(Contains(content.errors[1], "songs/missing.toml: cannot be opened")) << content.errors[1];
    }
}

TEST_F(Loader, PackEntriesCannotLeaveTheContentFolder) {
    // The first entry is a path and not an id, and the last repeats a song already taken. Both are
    // refused with an error of their own, and the one good entry still loads.
    WriteMinimalContent("\"../pack\", \"a\", \"a\"");
    Write("songs/a.toml", Song("a"));
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    ASSERT_EQ(content.pack.levelContainers().size(), 1u);
    ASSERT_EQ(content.errors.size(), 2u);
    EXPECT_TRUE(Contains(content.errors[0], "must be a song id")) << content.errors[0];
    EXPECT_TRUE(Contains(content.errors[1], "already in the pack")) << content.errors[1];

    // The same rule for the tutorial's path, but with a harder result: a song can be left out,
    // whereas the game needs its tutorial, so the whole load fails.
    Write("pack.toml", "tutorial = \"../../etc/tutorial.toml\"\nsongs = []\n");
    LoadedContent escaped = ContentLoader(false).LoadContent(_dir);
    EXPECT_FALSE(escaped.ok());
    EXPECT_TRUE(Contains(escaped.fatalError, "inside the content folder")) << escaped.fatalError;
}

TEST_F(Loader, MissingPackOrTutorialIsAStartUpError) {
    // Nothing has been written to the folder yet, so the pack file is the first thing found
    // missing.
    LoadedContent noPack = ContentLoader(false).LoadContent(_dir);
    EXPECT_FALSE(noPack.ok());
    EXPECT_TRUE(Contains(noPack.fatalError, "pack.toml: cannot be opened")) << noPack.fatalError;
    EXPECT_TRUE(Contains(noPack.fatalError, "PUFFKIN_CONTENT_DIR"));

    WriteMinimalContent("");
    // Everything else stays in place, so the failure can come only from the tutorial.
    std::filesystem::remove(_dir / "tutorial.toml");
    // The capture has to start before the load. The loader made with true also writes the fault to
    // the log, and the text taken must be the fatal error and a newline, with nothing before or
    // after it.
    Debug::StartCapture();
    LoadedContent noTutorial = ContentLoader(true).LoadContent(_dir);
    const std::string log = Debug::TakeCaptured();
    // The log goes back to stderr before the checks, so that later output is not left in the
    // capture.
    Debug::SetSinkStderr();
    EXPECT_EQ(log, noTutorial.fatalError + "\n");  // one line, with the way forward
    EXPECT_FALSE(noTutorial.ok());
    EXPECT_TRUE(Contains(noTutorial.fatalError, "tutorial.toml: cannot be opened")) << noTutorial.fatalError;
    EXPECT_TRUE(Contains(noTutorial.fatalError, "tutorial level is needed"));
}

TEST_F(Loader, BadSettingsFallBackToDefaults) {
    WriteMinimalContent("");
    // The hole size is out of range and the padding is good. Only the bad value is replaced by its
    // default; the good one from the same table is kept.
    Write("settings.toml", "[gameController]\nrelativeHoleSize = 1.5\nrelativeVerticalPadding = 0.05\n");
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    // Compared with a default-made SceneSettings and not a number, so the test still holds if the
    // default changes.
    EXPECT_FLOAT_EQ(content.settings.relativeHoleSize, SceneSettings{}.relativeHoleSize);
    EXPECT_FLOAT_EQ(content.settings.relativeVerticalPadding, 0.05f);
    ASSERT_EQ(content.errors.size(), 1u);
    EXPECT_TRUE(Contains(content.errors[0], "settings.toml:2: relativeHoleSize")) << content.errors[0];
}

TEST_F(Loader, UnknownKeysAreWarnedAbout) {
    WriteMinimalContent("\"a\"");
    // The line is appended at the end of the file and so belongs to the last table, [maestro], as
    // the warning says. A misspelt key costs a warning, not the song.
    Write("songs/a.toml", Song("a") + "notaton = 'C4'\n");
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    EXPECT_EQ(content.pack.levelContainers().size(), 1u);
    ASSERT_EQ(content.warnings.size(), 1u);
    EXPECT_TRUE(Contains(content.warnings[0], "unknown key \"notaton\" in [maestro]")) << content.warnings[0];
}

// The song's language of origin and its well-known names elsewhere; a bad entry is warned about and
// left out, and the song still loads.
TEST_F(Loader, ReadsLanguageAndTranslatedNames) {
    WriteMinimalContent("\"a\", \"b\", \"c\"");
    // Keeps only the level tables of a generated song, from [kids] on. In TOML the top-level keys
    // must come before the first table, so each song below can put its own heading in front.
    const std::string levels = Song("x").substr(Song("x").find("[kids]"));
    Write("songs/a.toml",
          "id = \"a\"\nname = \"Frère Jacques\"\nlanguage = \"fr\"\n"
          "names = { de = \"Bruder Jakob\", pt = \"Irmão Jacó\" }\n" +
              levels);
    Write("songs/b.toml", "id = \"b\"\nname = \"Bee\"\n" + levels);
    // Four of the five entries are bad: the language is a word, "DE" is in capitals, the French
    // name is empty and the Italian one is a number. Only "es" is kept.
    Write("songs/c.toml",
          "id = \"c\"\nname = \"Sea\"\nlanguage = \"English\"\n"
          "names = { DE = \"See\", fr = \"\", it = 3, es = \"Mar\" }\n" +
              levels);
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    ASSERT_EQ(content.pack.levelContainers().size(), 3u);
    EXPECT_TRUE(content.errors.empty());

    const LevelContainerSO& a = *content.pack.levelContainers()[0];
    EXPECT_EQ(a._language, "fr");
    ASSERT_EQ(a._names.size(), 2u);
    EXPECT_EQ(a._names.at("pt"), "Irmão Jacó");
    // The player's locale is reduced to "de" before the name is looked up.
    EXPECT_EQ(a.DisplayName("de_DE.UTF-8"), "Bruder Jakob");

    const LevelContainerSO& b = *content.pack.levelContainers()[1];
    EXPECT_EQ(b._language, "");  // an imported or older song file says nothing
    EXPECT_TRUE(b._names.empty());

    const LevelContainerSO& c = *content.pack.levelContainers()[2];
    // A language that is refused is left empty, just as if the file had not given one.
    EXPECT_EQ(c._language, "");
    ASSERT_EQ(c._names.size(), 1u);
    EXPECT_EQ(c.DisplayName("es"), "Mar");
    // One warning for each bad entry, the language first and then the names.
    ASSERT_EQ(content.warnings.size(), 4u);
    EXPECT_TRUE(Contains(content.warnings[0], "songs/c.toml:3: language must be a two-letter code"))
        << content.warnings[0];
    EXPECT_TRUE(Contains(content.warnings[1], "\"DE\" is not a two-letter language code")) << content.warnings[1];
    EXPECT_TRUE(Contains(content.warnings[2], "the name for \"fr\" must be a text")) << content.warnings[2];
    EXPECT_TRUE(Contains(content.warnings[3], "the name for \"it\" must be a text")) << content.warnings[3];
}

// Every built-in song says where it comes from, so a player's own songs can come first.
TEST(ShippedContent, EverySongHasALanguage) {
    // These tests read the content the game ships with, so a change to a song file can make them
    // fail with no change to the code.
    ContentLoader loader(false);
    const LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    ASSERT_TRUE(content.ok()) << content.fatalError;
    EXPECT_TRUE(content.warnings.empty()) << content.warnings.front();
    for (const auto& song : content.pack.levelContainers()) {
        EXPECT_FALSE(song->_language.empty()) << song->_uniqueId;
        // A translation into the song's own language would be a second source for the name that
        // the song already has.
        EXPECT_EQ(song->_names.count(song->_language), 0u) << song->_uniqueId << ": its own name is name";
    }
}

// A harder level asks for more: the lane changes a minute rise from Kids to Normal to Maestro.
TEST(ShippedContent, LaneChangesRiseWithTheDifficulty) {
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    ASSERT_TRUE(content.ok()) << content.fatalError;
    LevelGeometry g;
    // The lanes depend on the vertical padding, so the checker is given the value from the loaded
    // settings and not its own default.
    g.SetPadding(content.settings.relativeVerticalPadding);
    for (const LoadedSong& song : content.songs) {
        // Below any possible rate, so the first level passes even with no lane changes at all.
        double last = -1;
        for (const auto d : LevelContainerSO::kDifficulties) {
            // The sources are indexed by difficulty, with Kids at 0, and must belong to the same
            // level as the one being checked.
            const LevelReport r = CheckLevel(*song.song->GetLevel(d), song.sources[std::size_t(d)], g, d);
            // Strictly more each time: 20 changes a minute followed by 20 would fail. As a rate,
            // it does not rise merely because the harder level is longer.
            EXPECT_GT(r.demand.laneChangesPerMinute, last)
                << song.song->_uniqueId << " " << LevelContainerSO::DifficultyName(d);
            last = r.demand.laneChangesPerMinute;
        }
    }
}

}  // namespace
}  // namespace puffkin
