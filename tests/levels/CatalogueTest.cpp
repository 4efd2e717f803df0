/*
 * Checks how songs are identified, named and ordered, on songs built in memory with no content
 * files. A song's id and a difficulty make the key of a level, which has to be unique across the
 * pack. A language code such as "de_AT.UTF-8" is first reduced to its primary language; that picks
 * the name to display and the songs that lead the pack. Codes that give no language, or one that
 * no song has, leave the song's own name and the pack's order as they are.
 */
#include <gtest/gtest.h>

#include <set>

#include "levels/LevelContainerSO.h"
#include "levels/PackSO.h"

namespace puffkin {
namespace {

using D = LevelContainerSO::Difficulty;

// The three levels have one, two and three lines of notation, so a test can tell from the count
// alone which level it was given.
LevelContainerSO MakeSong(const std::string& id) {
    LevelContainerSO song;
    song._uniqueId = id;
    song._name = "Song " + id;
    song._kidsLevel = std::make_shared<LevelSO>();
    song._normalLevel = std::make_shared<LevelSO>();
    song._maestroLevel = std::make_shared<LevelSO>();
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
    // A difficulty outside the enum is treated as Maestro, above and below the range alike, both
    // for the key and for the level.
    EXPECT_EQ(song.GetUniqueId(static_cast<D>(7)), "twinkleMaestro");
    EXPECT_EQ(song.GetUniqueId(static_cast<D>(-1)), "twinkleMaestro");
    EXPECT_EQ(song.GetLevel(D::Kids), song._kidsLevel.get());
    EXPECT_EQ(song.GetLevel(D::Normal), song._normalLevel.get());
    EXPECT_EQ(song.GetLevel(static_cast<D>(3)), song._maestroLevel.get());
    EXPECT_EQ(song.levelName(), "Song twinkle");

    // Turns each level's notation text into the list of marks counted below.
    song.InitForGame();
    EXPECT_EQ(song.GetLevel(D::Kids)->notation().size(), 1u);
    EXPECT_EQ(song.GetLevel(D::Normal)->notation().size(), 2u);
    EXPECT_EQ(song.GetLevel(D::Maestro)->notation().size(), 3u);
}

TEST(Catalogue, DifferentSongsNeverShareAKey) {
    PackSO pack;
    // One id is the start of another here, the case where joining id and difficulty could most
    // easily give the same key twice.
    for (const char* id : {"a", "ab", "b"}) pack._levels.push_back(std::make_shared<LevelContainerSO>(MakeSong(id)));
    std::set<std::string> ids;
    for (const auto& song : pack.levelContainers())
        for (D d : {D::Kids, D::Normal, D::Maestro}) EXPECT_TRUE(ids.insert(song->GetUniqueId(d)).second);
    EXPECT_EQ(ids.size(), 9u);
}

TEST(Catalogue, DisplayNameFollowsThePlayersLanguage) {
    LevelContainerSO song = MakeSong("frere");
    song._name = "Frère Jacques";
    song._language = "fr";
    song._names = {{"de", "Bruder Jakob"}, {"pt", "Irmão Jacó"}};
    // The match is on the whole primary language: "deu_x" and "d" do not find "de". The song's own
    // language, "fr", has no entry in the translations and falls back to the song's name.
    const std::pair<const char*, const char*> cases[] = {
        {"de", "Bruder Jakob"},     {"de_AT.UTF-8", "Bruder Jakob"}, {"pt-BR", "Irmão Jacó"},
        {"PT_br", "Irmão Jacó"},    {"fr", "Frère Jacques"},         {"it", "Frère Jacques"},
        {"", "Frère Jacques"},      {"C", "Frère Jacques"},          {"C.UTF-8", "Frère Jacques"},
        {"POSIX", "Frère Jacques"}, {"d", "Frère Jacques"},          {"deu_x", "Frère Jacques"},
    };
    for (const auto& [language, name] : cases) EXPECT_EQ(song.DisplayName(language), name) << language;
}

TEST(Catalogue, PrimaryLanguageOfACode) {
    // The code is cut at the first '_', '-', '.' or '@' and put in lower case. Two or three
    // letters are accepted; "C", "POSIX", "english" and "1de" give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"}, {"de_DE.UTF-8", "de"}, {"pt-BR", "pt"}, {"FR", "fr"}, {"es@euro", "es"}, {"ast_ES", "ast"},
        {"C", ""},    {"POSIX", ""},         {"", ""},        {"1de", ""},  {"english", ""},
    };
    for (const auto& [code, primary] : cases) EXPECT_EQ(LevelContainerSO::PrimaryLanguage(code), primary) << code;
}

TEST(Catalogue, PackOrderPutsThePlayersLanguageFirst) {
    PackSO pack;
    const std::pair<const char*, const char*> songs[] = {
        {"twinkle", "en"}, {"frere", "fr"}, {"entchen", "de"}, {"mine", ""}, {"lune", "fr"}, {"birthday", "en"},
    };
    for (const auto& [id, language] : songs) {
        auto song = std::make_shared<LevelContainerSO>(MakeSong(id));
        song->_language = language;
        pack._levels.push_back(song);
    }
    using Order = std::vector<std::size_t>;
    // The result lists positions in the pack: the two French songs, 1 and 4, come first, and the
    // others follow. Both groups keep the order of the pack.
    EXPECT_EQ(pack.OrderFor("fr_FR.UTF-8"), (Order{1, 4, 0, 2, 3, 5}));
    EXPECT_EQ(pack.OrderFor("de"), (Order{2, 0, 1, 3, 4, 5}));
    EXPECT_EQ(pack.OrderFor("en-GB"), (Order{0, 5, 1, 2, 3, 4}));
    EXPECT_EQ(pack.OrderFor("it"), (Order{0, 1, 2, 3, 4, 5}));  // none of theirs: the pack as it is
    EXPECT_EQ(pack.OrderFor(""), (Order{0, 1, 2, 3, 4, 5}));    // a song without a language never leads
    EXPECT_TRUE(PackSO{}.OrderFor("de").empty());
}

}  // namespace
}  // namespace puffkin
