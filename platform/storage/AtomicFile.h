#pragma once
// Replaces a file all at once: the data goes to a new file beside it, is synced, and is renamed
// over the old one, so a crash or a kill at any moment leaves the old file or the new one whole.
#include <string>
#include <string_view>

namespace puffkin {

// Writes all of data to fd, going on after interrupted writes; false on any error.
bool WriteAll(int fd, std::string_view data);

// Creates the folder when needed. On failure returns false with `error` saying what failed
// (the old file, if any, is untouched). The temporary file's name begins with "<path>.tmp-".
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error);

// An advisory lock (flock) on a lock file, held from construction until destruction. Writers that
// read a file, merge and replace it hold one over the whole step so that none loses another's
// change; WriteFileAtomically inside it is the locked variant of the write.
class FileLock {
public:
    explicit FileLock(const std::string& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return _fd >= 0; }
    const std::string& error() const { return _error; }

private:
    int _fd = -1;
    std::string _error;
};

// Removes the temporary files that killed writers of `path` left behind. Call it only while holding
// the lock all writers of `path` take, when no writer is between creating its file and renaming it.
void RemoveStaleTemporaries(const std::string& path);

}  // namespace puffkin
