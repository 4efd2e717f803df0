// Songs imported while the game runs: a MIDI file dropped on the window opens in the level table,
// is played like any song and keeps its stars when the game starts again; a bad file, or one
// dropped during a level, gets a message and changes nothing.
#include "FlowFixture.h"
#include "levels/UserSongs.h"
#include "platform/storage/TextStore.h"
#include "screens/SongImport.h"
#include "tests/levels/MidiFixture.h"
#include "tests/levels/WorstMidi.h"

#include <chrono>
#include <thread>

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

// A game whose imported songs go to the folder's songs/, after the built-in ones.
struct ImportSetup {
    ImportFolder folder;
    FolderTextStore songs{(folder.dir / "songs").string(), ".toml"};
    const std::size_t builtIn = SharedContent().pack.levelContainers().size();
    GameSceneOptions options;
    ImportSetup() {
        options.userSongs = &songs;
        options.builtInSongs = builtIn;
    }
};

// The file is read on a thread of its own: frames go on until its song (or message) is in.
void DropFile(FlowGame& g, const std::string& path) {
    InputEvent e;
    e.type = InputEvent::Type::FileDrop;
    e.path = path;
    g.backend.InjectEvent(e);
    g.Frame();
    for (int i = 0; i < 3000 && g.scene.songImport->importing(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        g.Frame();
    }
    ASSERT_FALSE(g.scene.songImport->importing()) << "an import of " << path << " takes over 30 s";
}

std::string Message(FlowGame& g) {
    std::string all;
    for (const auto& line : g.scene.songImport->message()) all += line + "\n";
    return all;
}

TEST(SongImport, ADroppedFileOpensInTheTableIsPlayedAndKeepsItsStarsAfterARestart) {
    ImportSetup setup;
    const ImportFolder& folder = setup.folder;
    const std::size_t builtIn = setup.builtIn;
    const GameSceneOptions& options = setup.options;
    FolderTextStore& songs = setup.songs;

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
        DropFile(g, folder.Drop("walk.mid", testing::MidiBytes(1, 96, {title, testing::Walk(24)})));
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
        DropFile(g, folder.Drop("other.mid", testing::MidiBytes(0, 96, {testing::Walk(20)})));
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

// The worst files a player can drop: the game draws every frame while they are read and imported
// and answers keys; Escape cancels the import, and nothing of it lands.
TEST(SongImport, TheWorstFilesKeepTheGameDrawingAndAnImportCanBeCancelled) {
    ImportSetup setup;
    const ImportFolder& folder = setup.folder;
    const std::size_t builtIn = setup.builtIn;
    const GameSceneOptions& options = setup.options;
    FolderTextStore& songs = setup.songs;
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build(FreshContent(SharedContent()), options);
    g.ReachMenuAsReturningPlayer();

    const struct {
        const char* name;
        testing::Bytes bytes;
    } worst[] = {
        {"tempos.mid", testing::ManyTempos(900000)},  // 8 MiB of tempo changes
        {"riff.mid", testing::NestedRiff(400000)},    // 8 MiB of RIFF wrappers
        {"notes.mid", testing::ManyNotes(MidiFile::kMaxBytes - 4096)},
        {"rests.mid", testing::HugeRests()},  // rests of years between a few notes
    };
    using clock = std::chrono::steady_clock;
    std::size_t imported = 0;  // a tune under a flood of tempo changes is a song: its opening
    for (const auto& w : worst) {
        SCOPED_TRACE(w.name);
        const std::string path = folder.Drop(w.name, w.bytes);
        InputEvent e;
        e.type = InputEvent::Type::FileDrop;
        e.path = path;
        g.backend.InjectEvent(e);
        g.Frame();
        // A refusal of the reader's (the RIFF wrappers) can be over before the first frame.
        if (g.scene.songImport->importing()) {
            EXPECT_NE(Message(g).find(std::string("Importing ") + w.name), std::string::npos) << Message(g);
        }
        double longestFrame = 0;
        int frames = 0;
        const auto started = clock::now();
        while (g.scene.songImport->importing() && clock::now() - started < std::chrono::seconds(60)) {
            const auto before = clock::now();
            const auto presents = g.backend.presentCount();
            g.Frame();
            longestFrame = std::max(longestFrame, std::chrono::duration<double>(clock::now() - before).count());
            EXPECT_EQ(g.backend.presentCount(), presents + 1);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(g.scene.songImport->importing()) << "still importing after a minute";
        g.Frame();
        // The import's own work never holds a frame up (a loaded machine's frame is far shorter).
        EXPECT_LT(longestFrame, 0.5) << frames << " frames";
        EXPECT_FALSE(Message(g).empty());
        if (Message(g).find("Imported") != std::string::npos) ++imported;
    }

    // Escape while an import runs cancels it, and not the game: no quit question.
    const std::string path = folder.Drop("tempos-again.mid", testing::ManyTempos(900000));
    InputEvent e;
    e.type = InputEvent::Type::FileDrop;
    e.path = path;
    g.backend.InjectEvent(e);
    g.Frame();
    ASSERT_TRUE(g.scene.songImport->importing());
    EXPECT_NE(Message(g).find("Importing tempos-again.mid"), std::string::npos) << Message(g);
    g.backend.PressKey(Key::Escape);
    g.Frame();
    EXPECT_FALSE(g.scene.songImport->importing());
    EXPECT_NE(Message(g).find("Import of tempos-again.mid cancelled"), std::string::npos) << Message(g);
    EXPECT_EQ(g.state(), FlowState::Menu);
    g.Run(2.0);
    // The cancelled import stored nothing.
    EXPECT_EQ(g.game().levelContainers().size(), builtIn + imported);
    EXPECT_EQ(songs.Names().size(), imported);
}

}  // namespace
}  // namespace puffkin::flowtest
