#pragma once
// Songs the player imported: song files in a text store (songs/ in the data folder, or the
// browser's storage), shown after the built-in songs and starred like them.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "levels/ContentLoader.h"
#include "levels/SongImporter.h"
#include "platform/storage/TextStore.h"

namespace puffkin {

class UserSongs {
public:
    // Where the desktop game keeps them: songs/ in the data folder.
    static std::string DefaultFolder();

    // Appends every stored song to the content after the built-in ones, in name order. A song
    // that does not load, or whose id a song already in the pack has, is left out with one line
    // in `errors`; the rest still load.
    static void AddTo(LoadedContent& content, const ITextStore& store, std::vector<std::string>& errors);

    // At start: removes the temporary files of song writes that a kill cut short, one line each in
    // `notes`. A write under way in another game (younger than a minute) is left alone.
    static void RemoveStaleWrites(ITextStore& store, std::vector<std::string>& notes);

    // Stores an imported song and puts it into the pack: it replaces the imported song with the
    // same id (a file imported again keeps its stars) or comes after the last song. Songs before
    // `firstUserSong` are built in and are never replaced. Returns the song's index in the pack,
    // or -1 with `error` set, and then neither the store nor the pack has changed.
    static int Store(PackSO& pack, std::size_t firstUserSong, ITextStore& store, const ImportResult& imported,
                     std::string& error);
};

}  // namespace puffkin
