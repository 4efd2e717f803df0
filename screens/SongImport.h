#pragma once
// Songs brought in while the game runs: a MIDI file dropped on the window (desktop) or picked
// with the page's button (browser) is imported, stored with the player's songs and opened in the
// level table. What happened is said in a few lines at the bottom of the screen; a file that
// cannot be imported changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "levels/LevelChecker.h"
#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
struct ImportResult;
class MidiFile;
class ITextStore;
class TextLabel;
class UILevelsTable;

class SongImport : public ComponentOf<SongImport> {
public:
    // Scene references and settings.
    GameController* _gameController = nullptr;  // injected when not set
    ITextStore* _store = nullptr;
    UILevelsTable* _table = nullptr;
    std::vector<TextLabel*> _lines;  // the message, one label a line
    std::size_t _firstUserSong = 0;  // songs before this index are built in
    LevelGeometry _geometry;
    double _messageSeconds = 8.0;

    // A file on disk, by its path (a drop on the window). Read and imported on a thread of its
    // own, so the window keeps drawing and answering keys; the song is stored and opened on the
    // main thread in the first frame after it is ready. Without threads (the browser) at once.
    void ImportFile(const std::string& path);
    // Drops the import under way, if any: its result is thrown away when it comes. True when
    // there was one.
    bool Cancel();
    bool importing() const;
    struct Job;  // an import on its thread
    // A file's bytes and its name (the browser's picker). Returns the song's index in the pack,
    // or -1 when nothing was imported.
    int ImportBytes(const std::vector<std::uint8_t>& bytes, const std::string& fileName);

    // The message on screen, one string a line (empty when none is shown).
    std::vector<std::string> message() const;

    // Component
    void Inject(Container& container) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    bool Busy(const std::string& name);
    int Finish(const MidiFile& file, const std::string& name);
    int Store(const ImportResult& result, const std::string& name);
    void Say(const std::string& headline, const std::string& detail);

    Connection _fileDropped;
    // A copy has said nothing yet.
    struct Run {
        std::uint64_t messageSerial = 0;
        std::shared_ptr<Job> job;  // the import on its thread; shared with it
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
