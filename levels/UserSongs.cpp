/*
 * Loads stored song files into the pack and stores newly imported ones. Both paths parse the text
 * with a fresh ContentLoader first, so a song enters the pack only after it has loaded. AddTo
 * skips a bad song and goes on, while Store stops at the first problem and returns -1.
 */
#include "levels/UserSongs.h"

#include <set>

#include "platform/system/Paths.h"

namespace puffkin {

std::string UserSongs::DefaultFolder() { return DataFolder() + "/songs"; }

void UserSongs::AddTo(LoadedContent& content, const ITextStore& store, std::vector<std::string>& errors) {
    std::set<std::string> ids;
    for (const auto& song : content.pack.levelContainers()) ids.insert(song->_uniqueId);
    for (const std::string& name : store.Names()) {
        std::string error;
        auto text = store.Read(name, error);
        if (!text) {
            errors.push_back(error + "; the song is left out");
            continue;
        }
        ContentLoader loader(false);
        auto song = loader.LoadSongText(std::move(*text), store.Where(name));
        if (!song) {
            errors.push_back(
                (loader.errors().empty() ? store.Where(name) + ": cannot be read" : loader.errors().back()) +
                "; the song is left out (import its MIDI file again)");
            continue;
        }
        const std::string& id = song->song->_uniqueId;
        // The set starts with the pack's ids and grows with each accepted song, so this also
        // catches two stored files with the same id; the first one read wins.
        if (!ids.insert(id).second) {
            errors.push_back(store.Where(name) + ": a song with the id \"" + id +
                             "\" is already in the table; this one is left out");
            continue;
        }
        // Must come before the move below, which may leave song empty.
        content.pack._levels.push_back(song->song);
        content.songs.push_back(std::move(*song));
    }
}

void UserSongs::RemoveStaleWrites(ITextStore& store, std::vector<std::string>& notes) {
    for (const std::string& path : store.RemoveStale(std::chrono::seconds(60)))
        notes.push_back(path + ": removed, left by an import that was cut short");
}

int UserSongs::Store(PackSO& pack, std::size_t firstUserSong, ITextStore& store, const ImportResult& imported,
                     std::string& error) {
    if (!imported.ok) {
        error = imported.error;
        return -1;
    }
    ContentLoader loader(false);
    auto song = loader.LoadSongText(imported.toml, store.Where(imported.songId));
    if (!song) {
        error = loader.errors().empty() ? "the song does not read back" : loader.errors().back();
        return -1;
    }
    auto& songs = pack._levels;
    // An index equal to songs.size() means no match, so the song is appended. With 20 built-in
    // songs and 22 in all, a match at 21 replaces that slot and the others keep their indices,
    // while a match at 5 is refused.
    std::size_t index = songs.size();
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (songs[i]->_uniqueId != imported.songId) continue;
        if (i < firstUserSong) {
            error =
                "the id \"" + imported.songId + "\" belongs to a built-in song; rename the file and import it again";
            return -1;
        }
        index = i;
    }
    // The write comes before any change to the pack, so a failure here leaves the pack as it was.
    if (!store.Write(imported.songId, imported.toml, error)) return -1;
    song->song->InitForGame();
    if (index == songs.size()) songs.push_back(song->song);
    else songs[index] = song->song;
    return int(index);
}

}  // namespace puffkin
