/*
 * Replaces files through a temporary file and a rename, using POSIX calls for the syncing and
 * locking that the standard streams lack. WriteFileAtomically takes no lock itself: a caller that
 * reads, merges and replaces must hold a FileLock around all of it. RemoveStaleTemporaries relies
 * on the same lock and on the name pattern the writer uses.
 */
#include "platform/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace puffkin {

namespace fs = std::filesystem;

bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // The system may take fewer bytes than asked: if 4 of 10 go out, the next round starts 4
        // bytes further with 6 left. Empty data succeeds without a write.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string& error) {
    const fs::path dir = fs::path(path).parent_path();
    std::error_code ec;
    if (!dir.empty()) {
        fs::create_directories(dir, ec);
        if (ec) {
            error = "cannot create the folder " + dir.string() + " (" + ec.message() + ")";
            return false;
        }
    }
    // A name of its own, so that two writers of the same file never share the temporary file.
    std::string tmp = path + ".tmp-XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error =
            "cannot write in " + (dir.empty() ? std::string(".") : dir.string()) + " (" + std::strerror(errno) + ")";
        return false;
    }
    tmp.assign(name.data());
    // mkostemp makes the file readable by its owner only, hence the fchmod. The sync must come
    // before the rename, or a crash could leave the new name on data that never reached the disk.
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    int err = errno;
    // The close stands first so that it runs even when a step before it failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmp.c_str());
        error = "cannot write " + path + " (" + std::strerror(err) + ")";
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        error = "cannot replace " + path + " (" + std::strerror(err) + ")";
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already replaced here, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Blocks until the lock is free. The lock belongs to this open file, so a second FileLock on the
// same path waits even within one process. The lock file's folder must exist already.
FileLock::FileLock(const std::string& lockPath) {
    _fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (_fd < 0) {
        _error = std::strerror(errno);
        return;
    }
    while (::flock(_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        _error = std::strerror(errno);
        ::close(_fd);
        _fd = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (_fd >= 0) ::close(_fd);  // closing releases the lock
}

void RemoveStaleTemporaries(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string prefix = p.filename().string() + ".tmp-";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file(ec)) fs::remove(it->path(), ec);
    }
}

}  // namespace puffkin
