// Songs imported while the game runs: a MIDI file dropped on the window opens in the level table,
// is played like any song and keeps its stars when the game starts again; a bad file, or one
// dropped during a level, gets a message and changes nothing.
#include "FlowFixture.h"
#include "levels/UserSongs.h"
#include "platform/storage/TextStore.h"
#include "screens/SongImport.h"
#include "tests/levels/MidiFixture.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

struct ImportFolder {
    std::filesystem::path dir;
    ImportFolder() {
        dir = std::filesystem::temp_directory_path() / ("puffkin-import-flow-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "drop");
    }
    ~ImportFolder() { std::filesystem::remove_all(dir); }
    std::string Drop(const std::string& name, const testing::Bytes& bytes) const {
        const auto path = dir / "drop" / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }
};

void DropFile(FlowGame& g, const std::string& path) {
    InputEvent e;
    e.type = InputEvent::Type::FileDrop;
    e.path = path;
    g.backend.InjectEvent(e);
    g.Frame();
}

std::string Message(FlowGame& g) {
    std::string all;
    for (const auto& line : g.scene.songImport->message()) all += line + "\n";
    return all;
}

TEST(SongImport, ADroppedFileOpensInTheTableIsPlayedAndKeepsItsStarsAfterARestart) {
    ImportFolder folder;
    FolderTextStore songs((folder.dir / "songs").string(), ".toml");
    const std::size_t builtIn = SharedContent().pack.levelContainers().size();
    GameSceneOptions options;
    options.userSongs = &songs;
    options.builtInSongs = builtIn;

    MemoryPreferenceStore kept;
    {
        FlowGame g;
        g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
        g.Build(FreshContent(SharedContent()), options);
        g.ReachMenuAsReturningPlayer();

        // Bad files: a message, and nothing else changes.
        DropFile(g, folder.Drop("broken.mid", testing::Bytes(100, 0x42)));
        EXPECT_NE(Message(g).find("Cannot import broken.mid"), std::string::npos) << Message(g);
        EXPECT_NE(Message(g).find("not a MIDI file"), std::string::npos) << Message(g);
        DropFile(g, folder.Drop("notes.txt", testing::Bytes(10, 'a')));
        EXPECT_NE(Message(g).find("Only MIDI files"), std::string::npos) << Message(g);
        EXPECT_EQ(g.game().levelContainers().size(), builtIn);
        EXPECT_EQ(g.table().levelsData().size(), builtIn);
        EXPECT_TRUE(songs.Names().empty());

        // A good one: stored, last in the table, opened.
        testing::TrackWriter title;
        title.Name("Little Walk");
        DropFile(g, folder.Drop("walk.mid", testing::MidiBytes(1, 96, {title, testing::Walk(8)})));
        EXPECT_NE(Message(g).find("Imported \"Little Walk\""), std::string::npos) << Message(g);
        ASSERT_EQ(g.game().levelContainers().size(), builtIn + 1);
        EXPECT_EQ(g.game().levelContainers().back()->levelName(), "Little Walk");
        EXPECT_EQ(g.table().levelsData().size(), builtIn + 1);
        EXPECT_EQ(songs.Names(), std::vector<std::string>{"my-walk"});
        g.Run(1.0);
        ASSERT_TRUE(g.table().levelsData().back().isExpanded);
        UILevelCellView* row = g.Row(int(builtIn));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->_nameText->text, "Little Walk");

        // Played to a win like any song.
        g.DifficultyButton(int(builtIn), Difficulty::Kids).Click();
        ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
        // A drop during the level waits for the menu.
        DropFile(g, folder.Drop("other.mid", testing::MidiBytes(0, 96, {testing::Walk(6)})));
        EXPECT_NE(Message(g).find("during a level"), std::string::npos) << Message(g);
        EXPECT_EQ(g.game().levelContainers().size(), builtIn + 1);
        g.SingCurrentLevel();
        ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 120.0)) << "fails: " << g.fails;
        EXPECT_EQ(g.wins, 1);
        EXPECT_EQ(g.save().GetStarsForLevel("my-walkKids"), 3);
        for (const auto& [key, value] : g.store.values()) kept.SetInt(key, value);
    }

    // The next start: the song is read from the folder and shows its stars.
    LoadedContent content = SharedContent();
    std::vector<std::string> errors;
    UserSongs::AddTo(content, songs, errors);
    EXPECT_TRUE(errors.empty());
    FlowGame again;
    for (const auto& [key, value] : kept.values()) again.store.SetInt(key, value);
    again.Build(FreshContent(content), options);
    again.ReachMenuAsReturningPlayer();
    ASSERT_EQ(again.table().levelsData().size(), builtIn + 1);
    again.table().FocusRow(int(builtIn));
    again.Run(1.0);
    UILevelCellView* row = again.Row(int(builtIn));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->_nameText->text, "Little Walk");
    EXPECT_FLOAT_EQ(row->_starKids->_starInCell3->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(row->_starNormal->_starInCell1->alpha(), 0.25f);
}

}  // namespace
}  // namespace puffkin::flowtest
