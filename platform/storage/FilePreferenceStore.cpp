/*
 * Keeps integer preferences in a text file that several running games may share, with a copy in
 * memory. A read first checks whether the file was replaced and takes in the new contents if so. A
 * write changes the memory, notes the key in _changed, then merges the noted keys into what the
 * file holds now, under a lock, and replaces the file. Keys stay in _changed until a save
 * succeeds, so a later save carries them too. A damaged file is moved aside and its good lines are
 * written back; an unreadable one is left alone for the whole run.
 */
#include "platform/storage/FilePreferenceStore.h"

#include "platform/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/system/Log.h"
#include "platform/system/Paths.h"

namespace puffkin {
namespace fs = std::filesystem;

namespace {
constexpr const char* kHeader = "# puffkin preferences 1";
// Shows that the file is complete: a file cut exactly between two lines would otherwise look
// whole.
constexpr const char* kEnd = "# end";

// Escaping '=' and control characters keeps a key on one line and makes the first '=' the
// separator; '%' is escaped because it starts an escape.
bool NeedsEscape(unsigned char c) { return c == '%' || c == '=' || c < 0x20 || c >= 0x7f; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Timestamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

std::string FilePreferenceStore::DefaultPath() { return (fs::path(DataFolder()) / "preferences.txt").string(); }

std::string FilePreferenceStore::EscapeKey(const std::string& key) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    // Unsigned, so that bytes from 0x80 up shift to an index of 0 to 15: 0xE9 becomes "%E9". The
    // key "a=b" becomes "a%3Db".
    for (unsigned char c : key) {
        if (NeedsEscape(c)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

bool FilePreferenceStore::UnescapeKey(const std::string& escaped, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        unsigned char c = escaped[i];
        if (c == '%') {
            // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 rejects it, while "%41"
            // passes and gives 'A'.
            if (i + 2 >= escaped.size()) return false;
            int hi = HexValue(escaped[i + 1]), lo = HexValue(escaped[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(char(hi * 16 + lo));
            i += 2;
        } else if (NeedsEscape(c)) {
            return false;
        } else {
            out.push_back(char(c));
        }
    }
    return true;
}

std::string FilePreferenceStore::Serialize(const std::map<std::string, std::int32_t>& values) {
    std::string out = kHeader;
    out.push_back('\n');
    for (auto& [k, v] : values) {
        out += EscapeKey(k);
        out.push_back('=');
        out += std::to_string(v);
        out.push_back('\n');
    }
    out += kEnd;
    out.push_back('\n');
    return out;
}

// Returns true only for a whole file: header first, good lines, end line last. On false, `out`
// still holds the good lines found, which the caller may use. Empty text is not whole.
bool FilePreferenceStore::Parse(const std::string& text, std::map<std::string, std::int32_t>& out) {
    out.clear();
    std::size_t pos = 0;
    bool first = true, ended = false, ok = true;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // every line ends in a newline: the rest was cut
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) ok = false;  // nothing belongs after the end line, but its good lines are kept
        if (first) {
            first = false;
            if (line == kHeader) continue;
            // A wrong first line is still tried as an entry below, so a lost header does not cost
            // a value.
            ok = false;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        auto eq = line.find('=');
        std::string key;
        const char* b = line.data() + (eq == std::string::npos ? line.size() : eq + 1);
        const char* e = line.data() + line.size();
        std::int32_t value = 0;
        if (eq == std::string::npos || !UnescapeKey(line.substr(0, eq), key) || b == e) {
            ok = false;
            continue;
        }
        auto [ptr, ec] = std::from_chars(b, e, value);
        // The number must fill the rest of the line and fit 32 bits: "12x" and 2147483648 are both
        // refused.
        if (ec != std::errc() || ptr != e) {
            ok = false;
            continue;
        }
        // When a key appears twice, the later line wins.
        out[key] = value;
    }
    return ok && !first && ended;
}

namespace {

enum class ReadResult { Missing, Read, Unreadable };

// Missing is kept apart from Unreadable because a first run may start empty, while a file that
// exists but cannot be read must not be overwritten. `why` is set only for Unreadable.
ReadResult ReadWhole(const std::string& path, std::string& text, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::Missing;
        why = std::strerror(errno);
        return ReadResult::Unreadable;
    }
    text.clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        text.append(buf, std::size_t(n));
    }
    ::close(fd);
    return ReadResult::Read;
}

}  // namespace

FilePreferenceStore::FilePreferenceStore(std::string path) : _path(std::move(path)) { Load(); }

void FilePreferenceStore::Load() {
    std::error_code ec;
    const fs::path dir = fs::path(_path).parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec)) return;  // nothing saved yet; the first write makes it
    // LoadLocked has released its lock by the time it returns. Save takes the same lock through a
    // new open, so calling it from inside LoadLocked would wait forever.
    if (LoadLocked()) Save();
}

// True when good lines of a damaged file are to be written back.
bool FilePreferenceStore::LoadLocked() {
    std::error_code ec;
    FileLock lock(_path + ".lock");
    // Without the lock, another game's temporary file could be removed just before its rename.
    if (lock.held()) RemoveStaleTemporaries(_path);
    std::string text, why;
    switch (ReadWhole(_path, text, why)) {
    case ReadResult::Missing: return false;
    case ReadResult::Unreadable:
        // Most likely permissions: the progress is in there, so it must not be replaced or moved.
        _readOnly = true;
        _lastWriteOk = false;
        Debug::LogWarning("Preference file " + _path + " cannot be read (" + why +
                          "); it is left as it is and nothing is saved in this run. Make it readable and "
                          "writable (chmod u+rw " +
                          _path + ") to keep your progress");
        return false;
    case ReadResult::Read: break;
    }
    std::map<std::string, std::int32_t> parsed;
    const bool whole = Parse(text, parsed);
    _values = std::move(parsed);
    if (whole) {
        NoteVersion();
        return false;
    }
    // Keep a copy of the damaged file for inspection; its good lines stay in use and are written
    // back at once, so the file is whole again.
    std::string aside = _path + ".broken-" + Timestamp();
    // The time is only exact to the second, so a counter keeps two copies made within one second
    // apart.
    for (int n = 1; fs::exists(aside, ec); ++n) aside = _path + ".broken-" + Timestamp() + "-" + std::to_string(n);
    fs::rename(_path, aside, ec);
    const std::string kept = std::to_string(_values.size()) + (_values.size() == 1 ? " good line" : " good lines");
    if (ec) {
        Debug::LogWarning("Preference file " + _path + " is damaged and could not be moved to " + aside + " (" +
                          ec.message() + "); kept its " + kept);
    } else {
        _movedAside = aside;
        Debug::LogWarning("Preference file " + _path + " was damaged; moved it to " + aside + " and kept its " + kept);
    }
    if (_values.empty() || ec) return false;
    // The file has just been moved away, and Save writes only changed keys over what it reads, so
    // the rescued values must all count as changed.
    for (auto& [k, v] : _values) _changed.insert(k);
    return true;
}

bool FilePreferenceStore::Fail(const std::string& what) {
    if (_lastWriteOk)  // one line per run of failures, not one per write
        Debug::LogWarning("Could not save preferences to " + _path + ": " + what +
                          "; the values are kept in memory only");
    // Save sets this back to true on success, so the next failure after that is logged again.
    _lastWriteOk = false;
    return false;
}

bool FilePreferenceStore::Save() {
    if (_readOnly) return false;  // said once when the file could not be read
    std::error_code ec;
    const fs::path dir = fs::path(_path).parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) return Fail("the folder " + dir.string() + " cannot be created (" + ec.message() + ")");
    }
    // The folder is made first because the lock file lies in it. The lock covers the read, the
    // merge and the replacement, so no other writer's change falls in between.
    FileLock lock(_path + ".lock");
    if (!lock.held()) return Fail("the lock " + _path + ".lock cannot be taken (" + lock.error() + ")");

    // What another running game wrote since we last looked stays, unless we changed that key.
    std::map<std::string, std::int32_t> merged;
    std::string text, why;
    const ReadResult read = ReadWhole(_path, text, why);
    if (read == ReadResult::Unreadable) return Fail("the file cannot be read (" + why + ")");
    // The result of Parse is ignored, so good lines of a damaged file are still merged. After
    // DeleteAll the old contents are skipped, or the deleted keys would come back.
    if (read == ReadResult::Read && !_clearedAll) Parse(text, merged);
    for (const std::string& key : _changed) {
        auto it = _values.find(key);
        if (it != _values.end()) merged[key] = it->second;
    }
    const std::string data = Serialize(merged);

    std::string error;
    if (!WriteFileAtomically(_path, data, error)) return Fail(error);
    // Only after the write succeeded: until then _values, _changed and _clearedAll stay as they
    // were, so the next save can try again. The merged map also brings in other games' values.
    _values = std::move(merged);
    _changed.clear();
    _clearedAll = false;
    _lastWriteOk = true;
    NoteVersion();
    return true;
}

namespace {
// Identifies the file by inode and modification time in nanoseconds. A replacement normally brings
// a new inode, but numbers can be reused, so the time is compared as well.
bool Version(const std::string& path, std::uint64_t& inode, std::int64_t& timeNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    inode = std::uint64_t(st.st_ino);
    timeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
}  // namespace

void FilePreferenceStore::NoteVersion() const {
    // No real file is expected to have the time -1, so the next successful look counts as a change
    // and reads it.
    if (!Version(_path, _seenInode, _seenTimeNs)) _seenTimeNs = -1;
}

void FilePreferenceStore::Refresh() const {
    // With a clear not yet saved, the file still holds the deleted keys, and reading it would
    // bring them back.
    if (_readOnly || _clearedAll) return;
    std::uint64_t inode = 0;
    std::int64_t timeNs = 0;
    if (!Version(_path, inode, timeNs) || (inode == _seenInode && timeNs == _seenTimeNs)) return;
    // Replaced by another game (writes rename a whole file into place, so no lock is needed).
    std::string text, why;
    std::map<std::string, std::int32_t> disk;
    // A failed read leaves the noted version as it was, so the next lookup tries again and the
    // values in memory stay in use.
    if (ReadWhole(_path, text, why) != ReadResult::Read || !Parse(text, disk)) return;
    for (const std::string& key : _changed) {  // not yet saved here: ours stay
        auto it = _values.find(key);
        if (it != _values.end()) disk[key] = it->second;
    }
    _values = std::move(disk);
    // This version was taken before the read. If the file was replaced in between, the noted
    // version is the older one and the next lookup reads again.
    _seenInode = inode;
    _seenTimeNs = timeNs;
}

std::int32_t FilePreferenceStore::GetInt(const std::string& key, std::int32_t defaultValue) const {
    Refresh();
    return MemoryPreferenceStore::GetInt(key, defaultValue);
}

bool FilePreferenceStore::HasKey(const std::string& key) const {
    Refresh();
    return MemoryPreferenceStore::HasKey(key);
}

void FilePreferenceStore::SetInt(const std::string& key, std::int32_t value) {
    _values[key] = value;
    // Noted before Save, which writes only noted keys; if saving fails, the value stays readable
    // in memory and goes out with a later save.
    _changed.insert(key);
    Save();
}

void FilePreferenceStore::DeleteAll() {
    _values.clear();
    _changed.clear();
    // Tells Save to ignore the file's contents, so with nothing in _changed it writes just the
    // header and the end line. Values set after a failed clear are saved without the old ones.
    _clearedAll = true;
    Save();
}

}  // namespace puffkin
