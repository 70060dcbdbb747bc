#pragma once
// The settings folder's lock: a running bridge holds it for its whole life, and
// a command that edits the settings file without a bridge holds it while it
// reads, changes and saves, so the two never race. It is an exclusive lock on
// "Hubweaver.lock" in the folder (flock, or LockFileEx on Windows), which the
// system lets go when the holder ends, however it ends.

#include <cstdint>
#include <string>

namespace hw::platform {

inline constexpr char kFolderLockName[] = "Hubweaver.lock";

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `folder`, waiting up to `wait_ms` while another holds it.
    // On failure the result holds no lock and `problem` says why.
    static FolderLock take(const std::string& folder, int wait_ms, std::string& problem);

    bool held() const { return handle_ != -1; }
    // Not held because another holds the lock (rather than because the lock file failed).
    bool held_elsewhere() const { return held_elsewhere_; }

private:
    explicit FolderLock(std::intptr_t handle, bool held_elsewhere = false)
        : handle_(handle), held_elsewhere_(held_elsewhere) {}
    // The open lock file: a descriptor, or on Windows a handle; -1 for none.
    std::intptr_t handle_ = -1;
    bool held_elsewhere_ = false;
};

}  // namespace hw::platform
