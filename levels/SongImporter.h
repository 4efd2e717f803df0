#pragma once
// Turns a MIDI file into a song of the content format with its three difficulties. Shared by
// puffkin-import and the game (a dropped or picked file), so both make the same song.
//
// The melody is one part of the file (a track and channel): the one with the most notes of a
// single line in a singable span, or the one asked for. Chords are reduced to their top note,
// the drum channel is left out, phrases split at rests and the tempo follows the file. Every
// level is then measured with the checker's passage rule; where the melody is too quick for a
// person the importer lengthens the pause before the next note (or merges notes in Kids), and
// reports every such change.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "levels/ImportDifficulty.h"
#include "levels/ImportParts.h"
#include "levels/LevelChecker.h"
#include "levels/MidiFile.h"

namespace puffkin {

struct ImportOptions {
    int part = 0;                // 0: choose the melody
    std::string name;            // the song's name; "" takes the file's track name, else the file name
    std::string fileName;        // the MIDI file's name (no folder): the song id and the fallback name
    double maxSeconds = 5.0;     // a file that takes longer to import is refused (the game waits)
    int fromBar = 1;             // the excerpt starts at the first phrase from this bar on
    double lengthSeconds = 120;  // and takes as many phrases as fit this long at Normal
};

struct ImportResult {
    bool ok = false;
    std::string error;  // when !ok: one sentence naming the problem and a way forward
    std::string songId;
    std::string songName;
    MidiPart part;              // the melody used
    double melodySeconds = 0;   // from the first note to the end of the last, as the file plays it
    double excerptStart = 0;    // s of the melody before the excerpt
    double excerptSeconds = 0;  // of the music the song plays
    std::string grading;        // when the difficulties do not grade: what fails
    std::array<ImportedLevel, 3> levels;
    std::vector<std::string> changes;  // what was changed to make the song singable, one line each
    std::string toml;                  // the song file
};

// Song ids of imported songs: "my-" and the file name's stem in lower case, with a short hash of
// the stem when any character had to be changed, so that two files are unlikely to share an id
// and the same file always gets the same one. Built-in ids never start with "my-".
std::string ImportedSongId(const std::string& fileName);

// The song's name from a track name that is the file's title ("" for an instrument, a channel or
// a sequencer's default name), and from a file name ("oh_susanna-2.mid" gives "Oh Susanna 2").
std::string TitleOf(const std::string& trackName);
std::string NameFromFileName(const std::string& fileName);

// Makes the song. `geometry` is the screen the passages are measured on.
ImportResult ImportSong(const MidiFile& file, const ImportOptions& options, const LevelGeometry& geometry);

// Reads, imports and checks a file in memory (the game's drop and the browser's picker).
ImportResult ImportSongBytes(const std::vector<std::uint8_t>& bytes, const ImportOptions& options,
                             const LevelGeometry& geometry);

}  // namespace puffkin
