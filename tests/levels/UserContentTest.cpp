// What a player's own files can hold: temporary files a killed import left in songs/, and song
// names with line breaks or control characters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "ContentFixture.h"
#include "levels/ContentLoader.h"
#include "levels/UserSongs.h"
#include "platform/storage/TextStore.h"

namespace puffkin {
namespace {

namespace fs = std::filesystem;
using UserContent = testing::ContentFolder;

TEST_F(UserContent, TemporaryFilesOfCutWritesAreRemovedAtStartAndNothingElse) {
    const fs::path songs = _dir / "songs";
    auto file = [&](const std::string& name, std::chrono::seconds age) {
        std::ofstream(songs / name) << "id = \"x\"\n";
        fs::last_write_time(songs / name, fs::file_time_type::clock::now() - age);
    };
    using std::chrono::seconds;
    file("my-a.toml", seconds(3600));
    file("my-a.toml.tmp-Ab3xYz", seconds(3600));  // a kill during an import, an hour ago
    file("my-b.toml.tmp-Qw12Er", seconds(120));   // two minutes ago
    file("my-c.toml.tmp-Zx98Cv", seconds(1));     // another game writing right now
    file("notes.txt.tmp-Ab3xYz", seconds(3600));  // not ours
    file("my-d.toml.tmp-short", seconds(3600));   // not a name the atomic write makes
    file(".toml.tmp-Ab3xYz", seconds(3600));      // no song name at all
    FolderTextStore store(songs.string(), ".toml");
    std::vector<std::string> notes;
    UserSongs::RemoveStaleWrites(store, notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (songs / "my-a.toml.tmp-Ab3xYz").string() + ": removed, left by an import that was cut short");
    EXPECT_NE(notes[1].find("my-b.toml.tmp-Qw12Er"), std::string::npos);
    for (const char* kept :
         {"my-a.toml", "my-c.toml.tmp-Zx98Cv", "notes.txt.tmp-Ab3xYz", "my-d.toml.tmp-short", ".toml.tmp-Ab3xYz"})
        EXPECT_TRUE(fs::exists(songs / kept)) << kept;
    EXPECT_FALSE(fs::exists(songs / "my-a.toml.tmp-Ab3xYz"));
    EXPECT_EQ(store.Names(), std::vector<std::string>{"my-a"});

    MemoryTextStore memory;  // the browser's storage has no such files
    UserSongs::RemoveStaleWrites(memory, notes);
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(UserContent, SongNamesAreOneLine) {
    const struct {
        const char* what;
        std::string name;  // TOML basic string escapes
        std::string shown;
        bool warned;
    } cases[] = {
        {"plain", "Greensleeves", "Greensleeves", false},
        {"blanks kept", "  Two  blanks ", "  Two  blanks ", false},
        {"line breaks", "Line one\\nLine two\\r\\n\\nthree", "Line one Line two three", true},
        {"tab, DEL and C1", "A\\tB\\u007fC\\u0085D", "A B C D", true},
        {"breaks at the ends", "\\n\\nName\\n", "Name", true},
        {"letters beyond ASCII", "K\\u00f6nig \\u00e9t\\u00e9", "K\u00f6nig \u00e9t\u00e9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = Song("s");
        text.replace(text.find("name = \"Song s\""), 15, "name = \"" + c.name + "\"");
        ContentLoader loader(false);
        const auto song = loader.LoadSongText(text, "songs/s.toml");
        ASSERT_TRUE(song) << (loader.errors().empty() ? "" : loader.errors().back());
        EXPECT_EQ(song->song->_name, c.shown);
        EXPECT_EQ(loader.warnings().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(loader.warnings()[0].find("songs/s.toml:3: the song name holds line breaks"), std::string::npos);
        }
    }
    std::string text = Song("s");
    text.replace(text.find("name = \"Song s\""), 15, "name = \"\\n\\t\\n\"");
    ContentLoader loader(false);
    EXPECT_FALSE(loader.LoadSongText(text, "songs/s.toml"));
    EXPECT_NE(loader.errors().at(0).find("the song has no name"), std::string::npos);
}

}  // namespace
}  // namespace puffkin
