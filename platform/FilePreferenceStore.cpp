/*
 * Keeps integer preferences in memory and mirrors them to a small text file: a header line, one
 * key=value line per entry and an end line. The constructor reads the file once, and each change
 * rewrites all of it. Save writes a temporary file, syncs it and renames it over the old one,
 * while Parse refuses a file without its end line, so one cut short is not taken as settings. A
 * refused file is moved aside and the store starts empty.
 */
#include "platform/FilePreferenceStore.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace puffkin {
namespace fs = std::filesystem;

namespace {
constexpr const char* kHeader = "# puffkin preferences 1";
constexpr const char* kEnd = "# end";

// Escaping '=' and control characters keeps an entry on one line with its first '=' as the
// separator; escaping '%' keeps the escapes themselves unambiguous.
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

// Writes all of data to fd; false on any error.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}
}  // namespace

std::string FilePreferenceStore::DefaultPath() { return (fs::path(DataFolder()) / "preferences.txt").string(); }

// The key "a=b" becomes "a%3Db", since '=' is 0x3D; UnescapeKey turns it back through 3 * 16 + 13
// = 61.
std::string FilePreferenceStore::EscapeKey(const std::string& key) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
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
            // Both hex digits must be there: "%4" has size 2, so i + 2 reaches the size and the
            // key is refused.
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

// A key named "# end" does no harm here: its line reads "# end=5", which differs from the bare end
// line.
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

// On false, out may already hold the entries read before the bad line, so the caller must drop it.
bool FilePreferenceStore::Parse(const std::string& text, std::map<std::string, std::int32_t>& out) {
    out.clear();
    std::size_t pos = 0;
    bool first = true, ended = false;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return false;  // every line ends in a newline
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) return false;  // nothing after the end line
        if (first) {
            if (line != kHeader) return false;
            first = false;
            continue;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) return false;
        std::string key;
        if (!UnescapeKey(line.substr(0, eq), key)) return false;
        const char* b = line.data() + eq + 1;
        const char* e = line.data() + line.size();
        if (b == e) return false;
        std::int32_t value = 0;
        auto [ptr, ec] = std::from_chars(b, e, value);
        // Refuses an out-of-range number such as 2147483648 as well as text left after the digits,
        // as in "12x".
        if (ec != std::errc() || ptr != e) return false;
        // If a key appears twice, the later line wins.
        out[key] = value;
    }
    // An empty text or one that stops before the end line fails here.
    return !first && ended;
}

FilePreferenceStore::FilePreferenceStore(std::string path) : _path(std::move(path)) { Load(); }

void FilePreferenceStore::Load() {
    std::error_code ec;
    if (fs::is_regular_file(_path + ".tmp", ec)) fs::remove(_path + ".tmp", ec);  // from a write cut short
    // A missing file is a normal first start: no warning, and the values stay empty.
    if (!fs::exists(_path, ec)) return;
    std::ifstream in(_path, std::ios::binary);
    std::stringstream ss;
    bool readOk = false;
    if (in) {
        ss << in.rdbuf();
        readOk = !in.bad();
    }
    std::map<std::string, std::int32_t> parsed;
    // Parsing into a local map keeps a partly read file out of _values.
    if (readOk && Parse(ss.str(), parsed)) {
        _values = std::move(parsed);
        return;
    }
    // Keep the unreadable file for inspection and start from defaults.
    std::string aside = _path + ".broken-" + Timestamp();
    // The timestamp only resolves seconds, so a second broken file within the same second gets
    // "-1" appended.
    for (int n = 1; fs::exists(aside, ec); ++n) aside = _path + ".broken-" + Timestamp() + "-" + std::to_string(n);
    fs::rename(_path, aside, ec);
    if (ec) {
        Debug::LogWarning("Preference file " + _path + " could not be read and could not be moved to " + aside +
                          " (" + ec.message() + "); starting with defaults");
    } else {
        _movedAside = aside;
        Debug::LogWarning("Preference file " + _path + " could not be read; moved it to " + aside +
                          " and started with defaults");
    }
    _values.clear();
}

bool FilePreferenceStore::Save() {
    const std::string data = Serialize(_values);
    const std::string tmp = _path + ".tmp";
    std::error_code ec;
    fs::path dir = fs::path(_path).parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);

    auto fail = [&](const std::string& what) {
        // A successful save sets the flag again, so the next failure after it is logged once more.
        if (_lastWriteOk)  // one line per run of failures, not one per write
            Debug::LogWarning("Could not save preferences to " + _path + ": " + what +
                              "; the values are kept in memory only");
        _lastWriteOk = false;
        return false;
    };

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(std::strerror(errno));
    // The data must reach the disk before the rename; otherwise a crash could leave the real name
    // pointing at incomplete contents.
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    // Kept now because close and unlink may overwrite errno.
    int err = errno;
    // close comes first in the expression so that the descriptor is released even when the write
    // failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(std::strerror(err));
    }
    if (::rename(tmp.c_str(), _path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        return fail(std::strerror(err));
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here is ignored: the new file is already in place, so the save still counts as done.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    _lastWriteOk = true;
    return true;
}

void FilePreferenceStore::SetInt(const std::string& key, std::int32_t value) {
    // The new value stays in memory even if the save fails, and the next successful save writes it
    // out.
    _values[key] = value;
    Save();
}

void FilePreferenceStore::DeleteAll() {
    _values.clear();
    Save();
}

}  // namespace puffkin
