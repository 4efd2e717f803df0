/*
 * Turns a MIDI file, given by path or as bytes, into levels in the pack and a row in the song
 * table. A path goes through ImportFile, which fills a Job for RunJob, on a detached thread where
 * threads exist; Update collects the finished Job on the main thread. Bytes go through ImportBytes
 * and Finish in one call. Both ways end in Store, which changes pack and table, so the import
 * thread touches neither. Say reports each outcome.
 */
#include "screens/SongImport.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <thread>
#define PUFFKIN_IMPORT_THREAD 1
#endif

#include "gameplay/GameController.h"
#include "levels/MidiFile.h"
#include "levels/SongImporter.h"
#include "levels/UserSongs.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Tween.h"
#include "platform/storage/TextStore.h"
#include "platform/system/Log.h"
#include "platform/system/Translation.h"
#include "screens/UILevelsTable.h"

namespace puffkin {

namespace {

// Both separators count, so "songs\old/a.mid" gives "a.mid"; a path ending in a separator gives an
// empty name.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasMidiExtension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "mid" || ext == "midi" || ext == "kar" || ext == "rmi";
}

// Breaks a text into lines of at most `width` characters at blanks.
std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the joining blank: at width 10, "Escape" takes "now" (6 + 1 + 3) but not "soon"
        // (11). A longer word is never cut; it gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// What the import thread and the main thread share. The thread owns copies of all it reads, so a
// game that ends (or cancels) while it runs leaves it nothing that goes away under it.
struct SongImport::Job {
    // Path, name and geometry are set before the thread starts and not written afterwards, so both
    // sides read them without the mutex.
    std::string path, name;
    LevelGeometry geometry;
    std::mutex mutex;
    bool done = false;  // under mutex
    std::string readError;
    ImportResult result;
    // Atomic because Cancel sets it without taking the mutex.
    std::atomic<bool> cancelled{false};
};

void SongImport::Inject(Container& container) {
    if (!_gameController) container.Require(_gameController, *this);
}

void SongImport::RemapReferences(const CloneMap& map) {
    map.Remap(_table);
    for (auto*& l : _lines) map.Remap(l);
}

void SongImport::Start() {
    for (auto* l : _lines)
        if (l) l->gameObject().SetActive(false);
    // The handler captures this, so OnDestroy has to disconnect it.
    _fileDropped = engine().onFileDropped.Subscribe([this](const std::string& path) { ImportFile(path); });
}

void SongImport::OnDestroy() {
    _fileDropped.Disconnect();
    Cancel();  // a thread still at work finishes on its own copies and ends
}

namespace {

void RunJob(SongImport::Job& job);

}  // namespace

void SongImport::ImportFile(const std::string& path) {
    const std::string name = BaseName(path);
    if (!HasMidiExtension(name)) {
        Say(TrFill("Cannot import {0}", {name}), Tr("Only MIDI files (.mid) can be imported as songs."));
        return;
    }
    if (Busy(name)) return;
    // One import at a time: a second file is turned away, not queued.
    if (_run.job) {
        Say(TrFill("Still importing {0}", {_run.job->name}),
            TrFill("Wait for it, or press Escape to cancel it; then drop {0} again.", {name}));
        return;
    }
    auto job = std::make_shared<Job>();
    job->path = path;
    job->name = name;
    job->geometry = _geometry;
    _run.job = job;
#ifdef PUFFKIN_IMPORT_THREAD
    Say(TrFill("Importing {0} ...", {name}), Tr("Escape cancels."));
    // Nobody joins the thread. The lambda's own shared_ptr keeps the Job alive until RunJob
    // returns, even after Cancel or OnDestroy has dropped the one in _run.
    std::thread([job] { RunJob(*job); }).detach();
#else
    RunJob(*job);
    // The job is already done here, so this stores the song within the same call instead of a
    // frame later.
    Update();
#endif
}

namespace {

void RunJob(SongImport::Job& job) {
    MidiFile file;
    std::string error;
    ImportResult result;
    const bool read = MidiFile::ReadFile(job.path, file, error);
    // Cancelling is looked at only here, between reading and importing. A later cancel lets
    // ImportSong finish, and its result goes away with the Job.
    if (read && !job.cancelled) {
        ImportOptions options;
        options.fileName = job.name;
        result = ImportSong(file, options, job.geometry);
    }
    // For the path "/a/b.mid" the error "/a/b.mid: no tracks" loses 8 + 2 characters and becomes
    // "no tracks".
    if (!read && error.rfind(job.path + ": ", 0) == 0) error.erase(0, job.path.size() + 2);  // the headline names it
    // Locked only after the slow work, so Update never waits for a whole import.
    const std::lock_guard<std::mutex> lock(job.mutex);
    // Update takes an empty readError as success, so a failed read without a text must get one
    // here.
    job.readError = read ? "" : (error.empty() ? "the file cannot be read" : error);
    job.result = std::move(result);
    job.done = true;
}

}  // namespace

bool SongImport::importing() const { return _run.job != nullptr; }

bool SongImport::Cancel() {
    if (!_run.job) return false;
    _run.job->cancelled = true;
    // Copied first, as the reset may free the Job that holds the name.
    const std::string name = _run.job->name;
    _run.job.reset();
    Say(TrFill("Import of {0} cancelled", {name}), Tr("Nothing was changed."));
    return true;
}

void SongImport::Update() {
    if (!_run.job) return;
    std::shared_ptr<Job> job = _run.job;
    {
        const std::lock_guard<std::mutex> lock(job->mutex);
        // Once done is seen under the lock, the thread writes no more fields, so the rest is read
        // without it.
        if (!job->done) return;
    }
    // Cleared before the outcome is handled, so every return below leaves room for the next
    // import.
    _run.job.reset();
    if (!job->readError.empty()) {
        Say(TrFill("Cannot import {0}", {job->name}), job->readError);
        return;
    }
    // Asked again because a level may have begun since ImportFile asked; the finished result is
    // then dropped.
    if (Busy(job->name)) return;
    Store(job->result, job->name);
}

int SongImport::ImportBytes(const std::vector<std::uint8_t>& bytes, const std::string& fileName) {
    const std::string name = BaseName(fileName);
    if (Busy(name)) return -1;
    MidiFile file;
    std::string error;
    if (!MidiFile::Read(bytes, file, error)) {
        Say(TrFill("Cannot import {0}", {name}), error);
        return -1;
    }
    return Finish(file, name);
}

bool SongImport::Busy(const std::string& name) {
    if (!_gameController->isRunning()) return false;
    // The level being played belongs to the pack; it stays as it is until the level is over.
    Say(TrFill("Cannot import {0} during a level", {name}), Tr("Leave the level, then bring the file in again."));
    return true;
}

int SongImport::Finish(const MidiFile& file, const std::string& name) {
    ImportOptions options;
    options.fileName = name;
    return Store(ImportSong(file, options, _geometry), name);
}

// Returns the song's index in the pack, or -1 after saying why. The checks come before
// UserSongs::Store, so a failed import or an absent pack or store never reaches it.
int SongImport::Store(const ImportResult& result, const std::string& name) {
    if (!result.ok) {
        Say(TrFill("Cannot import {0}", {name}), result.error);
        return -1;
    }
    if (!_gameController->_pack || !_store) {
        Say(TrFill("Cannot import {0}", {name}), Tr("this screen keeps no songs"));
        return -1;
    }
    std::string error;
    const int index = UserSongs::Store(*_gameController->_pack, _firstUserSong, *_store, result, error);
    if (index < 0) {
        Say(TrFill("Cannot import {0}", {name}), error);
        return -1;
    }
    Debug::Log("Imported song: " + _store->Where(result.songId));
    // The table hears of the new song before it is asked for that song's row.
    _table->SongsChanged();
    _table->FocusRow(_table->RowOfSong(index));
    std::string detail = Tr("Kids, Normal and Maestro are in the song table.");
    int lengthened = 0;
    for (const auto& l : result.levels) lengthened += l.pausesLengthened;
    if (lengthened > 0) {
        detail += ' ';
        detail += Tr("Quick passages got longer pauses, so that they can be sung.");
    }
    Say(TrFill("Imported \"{0}\"", {result.songName}), detail);
    return index;
}

std::vector<std::string> SongImport::message() const {
    std::vector<std::string> out;
    for (const auto* l : _lines)
        if (l && l->gameObject().activeSelf() && !l->text.empty()) out.push_back(l->text);
    return out;
}

void SongImport::Say(const std::string& headline, const std::string& detail) {
    Debug::Log(headline + ": " + detail);
    // Without labels the message still reaches the log.
    if (_lines.empty()) return;
    std::vector<std::string> text = {headline};
    for (auto& l : Wrap(detail, 52)) text.push_back(std::move(l));
    // With three labels and five lines of text, the first three stay and the third ends in " ...".
    if (text.size() > _lines.size()) {
        text.resize(_lines.size());
        text.back() += " ...";
    }
    for (std::size_t i = 0; i < _lines.size(); ++i) {
        if (!_lines[i]) continue;
        _lines[i]->SetText(i < text.size() ? text[i] : "");
        _lines[i]->gameObject().SetActive(i < text.size());
    }
    // Only the latest message clears itself.
    const std::uint64_t serial = ++_run.messageSerial;
    engine().Tweens().DelayedCall(
        _messageSeconds,
        [this, serial] {
            // A message at 0 s and another at 5 s: the call at 8 s holds serial 1, finds 2 and
            // leaves the newer text, which goes at 13 s.
            if (serial != _run.messageSerial) return;
            for (auto* l : _lines)
                if (l) l->gameObject().SetActive(false);
        },
        &gameObject());
}

}  // namespace puffkin
