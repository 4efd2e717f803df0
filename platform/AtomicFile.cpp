/*
 * Writes a file by way of a temporary neighbour that is renamed into place. WriteFileAtomically
 * syncs the data before the rename, so the new name cannot point at contents that have not reached
 * the disk. Failures up to and including the rename remove any temporary file and fill error.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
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
        // write may accept only part of the data, so the loop continues from where it stopped.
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
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    // The file sits in the target's folder because rename cannot cross file systems. mkstemp
    // replaces the six X characters in place, hence the writable copy with its own terminator.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error =
            "cannot write in " + (dir.empty() ? std::string(".") : dir.string()) + " (" + std::strerror(errno) + ")";
        return false;
    }
    tmp.assign(name.data());
    ::fchmod(fd, 0644);
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink can overwrite errno.
    int err = errno;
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
    // Failure here is ignored: the new file is already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace puffkin
