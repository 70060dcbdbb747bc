/*
 * Reads a file whole or replaces it whole through Win32 calls. Reading opens the path, checks what
 * was opened through that same handle, then appends blocks until the end. Replacing writes a
 * randomly named file beside the target, flushes and closes it, and moves it over the target; once
 * that file exists, a failed step skips the later ones and the file is deleted. Both give what
 * failed as text, empty on success, and a small owner class closes the file on every return.
 */
#include "platform/saved_file.h"

#include <windows.h>

#include <array>

#include "platform/random_bytes.h"
#include "platform/utf16_windows.h"

namespace hw::platform {
namespace {

// Every reader and writer lets the replace take the path while it has the file open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns one file handle and cannot be copied, so no two owners close the same one. CreateFileW
// reports failure as INVALID_HANDLE_VALUE, not null, so that value stands for "holds nothing".
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        // Holding nothing counts as closed well. The handle is forgotten even when CloseHandle
        // fails, so the destructor does nothing after an explicit close.
        const bool closed = !valid() || ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// A name beside `path` that no file has yet.
std::string temporary_name(const std::string& path) {
    std::array<unsigned char, 6> random{};
    fill_random(random);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = path + ".";
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". Six bytes therefore add 12
    // digits after the dot.
    for (unsigned char byte : random) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0xF];
    }
    return name;
}

}  // namespace

std::string read_whole_file(const std::string& path, const std::string& what, std::vector<std::uint8_t>& bytes) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, so the attribute check
    // below can see the link and refuse it.
    Handle file(::CreateFileW(to_utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return "cannot read " + what + " '" + path + "': " + system_error_text(error);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // Asked of the open handle, not of the path: the file checked is the one read, even if the
    // path is replaced in between.
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        return "cannot read " + what + " '" + path + "': " + system_error_text(::GetLastError());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return what + " '" + path + "' is a link; it must be a plain file";
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return what + " '" + path + "' is not a plain file";
    std::array<std::uint8_t, 65536> buffer{};
    while (true) {
        DWORD n = 0;
        // Blocks appended before a failed read stay in `bytes`, so a caller must look at the
        // returned text first.
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            return "cannot read " + what + " '" + path + "': " + system_error_text(::GetLastError());
        }
        // A read that succeeds with no bytes is the end of the file.
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer.data(), buffer.data() + n);
    }
    return {};
}

std::string replace_whole_file(const std::string& path, const std::string& what, std::span<const std::uint8_t> bytes) {
    const auto failed = [&](const char* step) {
        return what + " '" + path + "' could not be saved (" + step + "): " + system_error_text(::GetLastError());
    };
    const std::wstring target = to_utf16(path);
    const std::wstring temporary = to_utf16(temporary_name(path));
    // Made anew, never through a link; it inherits the folder's permissions, as
    // every file in the user's own folders does.
    Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failed("creating its temporary file");
    std::string why;
    std::size_t written = 0;
    while (why.empty() && written < bytes.size()) {
        const std::size_t left = bytes.size() - written;
        // WriteFile takes its length as a DWORD, so a large span goes in parts of at most 1 GiB:
        // 2.5 GiB goes as 1, 1 and 0.5 GiB when each part is written in full.
        const DWORD part = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(file.get(), bytes.data() + written, part, &n, nullptr) || n == 0) why = failed("writing");
        written += n;
    }
    if (why.empty() && !::FlushFileBuffers(file.get())) why = failed("flushing");
    // Closed before the move: the file was opened with no sharing, so the move could not take it
    // while this handle is open.
    if (!file.close() && why.empty()) why = failed("closing");
    // A read-only file is replaced too, and the new one is read-only as the old one was.
    const DWORD old_attributes = ::GetFileAttributesW(target.c_str());
    const bool read_only = old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // MoveFileExW does not replace a read-only file, so the mark comes off first, and only once
    // the new file is complete.
    if (why.empty() && read_only) ::SetFileAttributesW(target.c_str(), old_attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (why.empty() &&
        !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The text is built before the old attributes are put back, since that call can overwrite
        // the last error.
        why = failed("renaming");
        if (read_only) ::SetFileAttributesW(target.c_str(), old_attributes);
    }
    if (why.empty() && read_only) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    if (!why.empty()) ::DeleteFileW(temporary.c_str());
    return why;
}

}  // namespace hw::platform
