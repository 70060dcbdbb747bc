/*
 * Ties an exclusive flock to the life of an open descriptor. take opens or creates the lock file,
 * tries the lock without blocking until the deadline, and gives the descriptor to a FolderLock,
 * whose destructor closes it and so lets the lock go. A descriptor of -1 means nothing is held;
 * moves leave -1 behind, so two objects do not close the same one.
 */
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

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_elsewhere_(other.held_elsewhere_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // Assigning over a held lock releases it first; without the self test above, a self-move
        // would drop its own lock.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        held_elsewhere_ = other.held_elsewhere_;
    }
    return *this;
}

FolderLock FolderLock::take(const std::string& folder, int wait_ms, std::string& problem) {
    const std::string path = folder + "/" + kFolderLockName;
    // Read access is enough for the lock, so a lock file made by another user still serves.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "cannot open the folder's lock file '" + path + "': " + std::strerror(errno);
        return FolderLock();
    }
    // Root editing a service user's folder leaves the lock file to the folder's owner.
    struct stat folder_info {};
    // A failed fchown is ignored, since the descriptor is already open and can be locked whoever
    // owns the file.
    if (::geteuid() == 0 && ::stat(folder.c_str(), &folder_info) == 0)
        (void)!::fchown(fd, folder_info.st_uid, folder_info.st_gid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // An interrupting signal says nothing about the lock, so the try is repeated at once.
        if (errno == EINTR) continue;
        // The deadline is looked at after a failed try, so a wait_ms of 0 still tries once.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            // Kept before close, which may change errno; it also becomes held_elsewhere in the
            // result.
            const bool busy = errno == EWOULDBLOCK;
            problem = busy ? "another Hubweaver runs on the folder '" +
                                 std::filesystem::absolute(folder).lexically_normal().string() + "'"
                           : "cannot lock '" + path + "': " + std::strerror(errno);
            ::close(fd);
            return FolderLock(-1, busy);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FolderLock(fd);
}

}  // namespace hw::platform
