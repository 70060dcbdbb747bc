/*
 * Takes the folder's lock on Windows: it opens or creates the lock file, refuses a link, then
 * tries LockFileEx every 10 ms until it succeeds, fails for a reason other than a holder, or the
 * wait runs out. The returned object owns the open handle, and the lock lasts as long as that
 * handle: the destructor closes it, which lets the lock go. A failure after the file was opened
 * closes it before returning.
 */
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/folder_lock.h"
#include "platform/utf16_windows.h"

namespace hw::platform {
namespace {

// Opened without letting others delete it: while any process has it open, the
// lock file cannot be removed or replaced under its holder. Never through a link.
HANDLE open_lock_file(const std::string& path, std::string& problem) {
    // Reading and writing are shared so that a second process can open the file too and learn from
    // the lock attempt that it is held. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its
    // target, so the attributes read below reveal it.
    const HANDLE file = ::CreateFileW(to_utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = "cannot open the folder's lock file '" + path + "': " + system_error_text(::GetLastError());
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        problem = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                      ? "the folder's lock file '" + path + "' is a link; the lock must be a plain file: remove the link"
                      : "the folder's lock file '" + path + "' is not a plain file: remove it";
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

FolderLock::~FolderLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

FolderLock FolderLock::take(const std::string& folder, int wait_ms, std::string& problem) {
    const std::string path = folder + "/" + kFolderLockName;
    const HANDLE file = open_lock_file(path, problem);
    if (file == INVALID_HANDLE_VALUE) return FolderLock();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (true) {
        // The zeroed offset and the length of 1 lock byte 0; Windows allows this even while the
        // file is empty.
        OVERLAPPED first_byte{};
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first_byte)) break;
        const DWORD error = ::GetLastError();
        // Either code means that another holds the byte; other errors end the wait at once.
        const bool busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        // The deadline is checked only after an attempt, so a wait_ms of 0 still tries once.
        if (!busy || std::chrono::steady_clock::now() >= deadline) {
            problem = busy ? "another Hubweaver runs on the folder '" +
                                 to_utf8(std::filesystem::absolute(to_utf16(folder)).lexically_normal().wstring()) + "'"
                           : "cannot lock '" + path + "': " + system_error_text(error);
            ::CloseHandle(file);
            return FolderLock(-1, busy);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FolderLock(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace hw::platform
