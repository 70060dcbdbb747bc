/*
 * Moves a lock by handing over its handle and leaving -1 behind, so that one object alone closes
 * it.
 */
#include <utility>

#include "platform/folder_lock.h"

namespace hw::platform {

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), held_elsewhere_(other.held_elsewhere_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // Takes over the old handle, which its destructor closes at the end of this block.
        FolderLock released(std::move(*this));
        handle_ = std::exchange(other.handle_, -1);
        held_elsewhere_ = other.held_elsewhere_;
    }
    return *this;
}

}  // namespace hw::platform
