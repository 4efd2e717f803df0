#pragma once
// Preferences persisted in a text file, one "key=value" line per key between a header and an end
// line (the end line tells a complete file from a cut one). Keys are escaped (%XX for '%', '=',
// control bytes and bytes >= 0x7f) so any string round-trips.
// Every SetInt/DeleteAll rewrites the whole file atomically: a temporary file of its own in the
// same folder, flushed and synced, then renamed over the old one. A kill at any moment leaves the
// old or the new content. Writes hold an advisory lock on "<name>.lock" and re-read the file
// first, so two running games keep each other's newer values instead of overwriting them.
// A damaged file is copied aside to "<name>.broken-<timestamp>" with one log line naming both
// paths, and its good lines are kept. A file that exists but cannot be read (permissions) is left
// alone: the run saves nothing and says so once. A missing folder is created; when the file
// cannot be written a log line gives the cause and the values stay in memory.
#include <set>
#include <string>

#include "platform/storage/MemoryPreferenceStore.h"

namespace puffkin {

class FilePreferenceStore : public MemoryPreferenceStore {
public:
    explicit FilePreferenceStore(std::string path);
    // $PUFFKIN_DATA_DIR/preferences.txt, else $XDG_DATA_HOME/puffkin/preferences.txt,
    // else ~/.local/share/puffkin/preferences.txt.
    static std::string DefaultPath();

    // Reads take in what another running game wrote since (the file is checked for a new version
    // first), so a comparison such as the star rule sees the other game's newer values.
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) const override;
    bool HasKey(const std::string& key) const override;
    void SetInt(const std::string& key, std::int32_t value) override;
    void DeleteAll() override;

    const std::string& path() const { return _path; }
    bool lastWriteSucceeded() const { return _lastWriteOk; }
    // The file exists but could not be read: nothing is written over it.
    bool readOnly() const { return _readOnly; }
    const std::string& movedAsidePath() const { return _movedAside; }  // "" unless a broken file was moved

    // The file format, exposed for tests and tools.
    static std::string Serialize(const std::map<std::string, std::int32_t>& values);
    // False when text is not a complete, well-formed file; out holds every good line even then.
    static bool Parse(const std::string& text, std::map<std::string, std::int32_t>& out);
    static std::string EscapeKey(const std::string& key);
    static bool UnescapeKey(const std::string& escaped, std::string& out);

private:
    void Load();
    bool LoadLocked();
    bool Save();
    bool Fail(const std::string& what);
    void Refresh() const;
    void NoteVersion() const;
    std::string _path;
    std::string _movedAside;
    bool _lastWriteOk = true;
    bool _readOnly = false;
    // Changed here since the last write; everything else follows the file.
    std::set<std::string> _changed;
    bool _clearedAll = false;
    // The version of the file last read or written: its inode (each write makes a new one) and time.
    mutable std::uint64_t _seenInode = 0;
    mutable std::int64_t _seenTimeNs = -1;
};

}  // namespace puffkin
