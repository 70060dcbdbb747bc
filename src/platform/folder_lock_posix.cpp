#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace hw::platform {
namespace {

// Whoever can write the folder could plant a link, a pipe or a device under the
// lock's name: the lock is opened only as a plain file, never through a link,
// and never waits on a pipe.
int open_lock_file(const std::string& path, std::string& problem) {
    // Read access is enough for the lock, so a lock file made by another user still serves.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        problem = errno == ELOOP
                      ? "the folder's lock file '" + path +
                            "' is a link; the lock must be a plain file: remove the link"
                      : "cannot open the folder's lock file '" + path + "': " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "the folder's lock file '" + path + "' is not a plain file: remove it";
        ::close(fd);
        return -1;
    }
    // A lock left readable by others by an older version becomes private.
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) (void)!::fchmod(fd, 0600);
    return fd;
}

// The lock file at `path` is still the one open at `fd`: a lock file removed or
// replaced while it was taken would let a second holder in.
bool still_at_path(int fd, const std::string& path) {
    struct stat open_file {};
    struct stat at_path {};
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &at_path) == 0 &&
           open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

}  // namespace

FolderLock::~FolderLock() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

FolderLock FolderLock::take(const std::string& folder, int wait_ms, std::string& problem) {
    const std::string path = folder + "/" + kFolderLockName;
    const int fd = open_lock_file(path, problem);
    if (fd < 0) return FolderLock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const bool busy = errno == EWOULDBLOCK;
            problem = busy ? "another Hubweaver runs on the folder '" +
                                 std::filesystem::absolute(folder).lexically_normal().string() + "'"
                           : "cannot lock '" + path + "': " + std::strerror(errno);
            ::close(fd);
            return FolderLock(-1, busy);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!still_at_path(fd, path)) {
        problem = "the folder's lock file '" + path + "' was replaced while it was taken; try again";
        ::close(fd);
        return FolderLock();
    }
    return FolderLock(fd);
}

}  // namespace hw::platform
