#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "levels/ContentLoader.h"
#include "platform/system/Log.h"

namespace puffkin {
namespace {

using Loader = puffkin::testing::ContentFolder;

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(Loader, LoadsPackSongsTutorialAndSettings) {
    WriteMinimalContent("\"b\", \"a\"");
    Write("songs/a.toml", Song("a"));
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

struct BadSong {
    const char* what;
    std::string text;
    std::string expected;  // part of the one error line
};

TEST_F(Loader, BrokenSongIsLeftOutWithOneLine) {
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
        {"speed zero", "id = \"bad\"\nname = \"Bad\"\n[kids]\nspeed = 0\nnotation = 'C4'\n", "it must be above 0"},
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
        {"a note held 60,005 s",
         "id = \"bad\"\nname = \"Bad\"\n[kids]\nnoteLength = 1000\nnotation = '''\nD4" + std::string(59, '*') +
             "\n'''\n[normal]\nnotation = 'C4'\n[maestro]\nnotation = 'C4'\n",
         "songs/bad.toml:6: \"D4*****"},
        {"no id", "name = \"Bad\"\n", "the song has no id"},
        {"id unsafe for keys", "id = \"a b\"\nname = \"Bad\"\n", "may hold only letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteMinimalContent("\"good\", \"bad\", \"missing\"");
        Write("songs/good.toml", Song("good"));
        Write("songs/bad.toml", c.text);
        ContentLoader loader(false);
        LoadedContent content = loader.LoadContent(_dir);
        ASSERT_TRUE(content.ok());
        ASSERT_EQ(content.pack.levelContainers().size(), 1u);
        EXPECT_EQ(content.pack.levelContainers()[0]->_uniqueId, "good");
        ASSERT_EQ(content.errors.size(), 2u);
        EXPECT_TRUE(Contains(content.errors[0], c.expected)) << content.errors[0];
        EXPECT_TRUE(Contains(content.errors[1], "songs/missing.toml: cannot be opened")) << content.errors[1];
    }
}

TEST_F(Loader, PackEntriesCannotLeaveTheContentFolder) {
    WriteMinimalContent("\"../pack\", \"a\", \"a\"");
    Write("songs/a.toml", Song("a"));
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    ASSERT_EQ(content.pack.levelContainers().size(), 1u);
    ASSERT_EQ(content.errors.size(), 2u);
    EXPECT_TRUE(Contains(content.errors[0], "must be a song id")) << content.errors[0];
    EXPECT_TRUE(Contains(content.errors[1], "already in the pack")) << content.errors[1];

    Write("pack.toml", "tutorial = \"../../etc/tutorial.toml\"\nsongs = []\n");
    LoadedContent escaped = ContentLoader(false).LoadContent(_dir);
    EXPECT_FALSE(escaped.ok());
    EXPECT_TRUE(Contains(escaped.fatalError, "inside the content folder")) << escaped.fatalError;
}

TEST_F(Loader, MissingPackOrTutorialIsAStartUpError) {
    LoadedContent noPack = ContentLoader(false).LoadContent(_dir);
    EXPECT_FALSE(noPack.ok());
    EXPECT_TRUE(Contains(noPack.fatalError, "pack.toml: cannot be opened")) << noPack.fatalError;
    EXPECT_TRUE(Contains(noPack.fatalError, "PUFFKIN_CONTENT_DIR"));

    WriteMinimalContent("");
    std::filesystem::remove(_dir / "tutorial.toml");
    Debug::StartCapture();
    LoadedContent noTutorial = ContentLoader(true).LoadContent(_dir);
    const std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_EQ(log, noTutorial.fatalError + "\n");  // one line, with the way forward
    EXPECT_FALSE(noTutorial.ok());
    EXPECT_TRUE(Contains(noTutorial.fatalError, "tutorial.toml: cannot be opened")) << noTutorial.fatalError;
    EXPECT_TRUE(Contains(noTutorial.fatalError, "tutorial level is needed"));
}

TEST_F(Loader, BadSettingsFallBackToDefaults) {
    WriteMinimalContent("");
    Write("settings.toml", "[gameController]\nrelativeHoleSize = 1.5\nrelativeVerticalPadding = 0.05\n");
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    EXPECT_FLOAT_EQ(content.settings.relativeHoleSize, SceneSettings{}.relativeHoleSize);
    EXPECT_FLOAT_EQ(content.settings.relativeVerticalPadding, 0.05f);
    ASSERT_EQ(content.errors.size(), 1u);
    EXPECT_TRUE(Contains(content.errors[0], "settings.toml:2: relativeHoleSize")) << content.errors[0];
}

TEST_F(Loader, UnknownKeysAreWarnedAbout) {
    WriteMinimalContent("\"a\"");
    Write("songs/a.toml", Song("a") + "notaton = 'C4'\n");
    ContentLoader loader(false);
    LoadedContent content = loader.LoadContent(_dir);
    EXPECT_EQ(content.pack.levelContainers().size(), 1u);
    ASSERT_EQ(content.warnings.size(), 1u);
    EXPECT_TRUE(Contains(content.warnings[0], "unknown key \"notaton\" in [maestro]")) << content.warnings[0];
}

}  // namespace
}  // namespace puffkin
