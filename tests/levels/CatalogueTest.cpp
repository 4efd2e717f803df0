/*
 * Checks the key and level a song gives for each difficulty, and that the keys of several songs in
 * one pack stay apart. MakeSong fills in raw notation without compiling it, so InitForGame has to
 * run before marks are counted. A difficulty outside the enum counts as Maestro for key and level
 * alike.
 */
#include <gtest/gtest.h>

#include <set>

#include "levels/LevelContainerSO.h"
#include "levels/PackSO.h"

namespace puffkin {
namespace {

using D = LevelContainerSO::Difficulty;

LevelContainerSO MakeSong(const std::string& id) {
    LevelContainerSO song;
    song._uniqueId = id;
    song._name = "Song " + id;
    song._kidsLevel = std::make_shared<LevelSO>();
    song._normalLevel = std::make_shared<LevelSO>();
    song._maestroLevel = std::make_shared<LevelSO>();
    // One, two and three notes, so the mark count alone tells the levels apart.
    song._kidsLevel->_notation = "C4";
    song._normalLevel->_notation = "C4\nD4";
    song._maestroLevel->_notation = "C4\nD4\nE4";
    return song;
}

TEST(Catalogue, IdentifiersAndLevels) {
    LevelContainerSO song = MakeSong("twinkle");
    EXPECT_EQ(song.GetUniqueId(D::Kids), "twinkleKids");
    EXPECT_EQ(song.GetUniqueId(D::Normal), "twinkleNormal");
    EXPECT_EQ(song.GetUniqueId(D::Maestro), "twinkleMaestro");
    EXPECT_EQ(song.GetUniqueId(static_cast<D>(7)), "twinkleMaestro");
    EXPECT_EQ(song.GetUniqueId(static_cast<D>(-1)), "twinkleMaestro");
    EXPECT_EQ(song.GetLevel(D::Kids), song._kidsLevel.get());
    EXPECT_EQ(song.GetLevel(D::Normal), song._normalLevel.get());
    EXPECT_EQ(song.GetLevel(static_cast<D>(3)), song._maestroLevel.get());
    EXPECT_EQ(song.levelName(), "Song twinkle");

    song.InitForGame();
    EXPECT_EQ(song.GetLevel(D::Kids)->notation().size(), 1u);
    EXPECT_EQ(song.GetLevel(D::Normal)->notation().size(), 2u);
    EXPECT_EQ(song.GetLevel(D::Maestro)->notation().size(), 3u);
}

TEST(Catalogue, DifferentSongsNeverShareAKey) {
    PackSO pack;
    // A key is the id and the difficulty's name joined without a separator, so an id that begins
    // another, like "a" and "ab", is the case to try; 3 songs by 3 difficulties must leave 9 keys.
    for (const char* id : {"a", "ab", "b"}) pack._levels.push_back(std::make_shared<LevelContainerSO>(MakeSong(id)));
    std::set<std::string> ids;
    for (const auto& song : pack.levelContainers())
        for (D d : {D::Kids, D::Normal, D::Maestro}) EXPECT_TRUE(ids.insert(song->GetUniqueId(d)).second);
    EXPECT_EQ(ids.size(), 9u);
}

}  // namespace
}  // namespace puffkin
