#include "platform/log_file.h"

#include <windows.h>

#include "platform/utf16_windows.h"

namespace hw::platform::log_file {
namespace {

// Every side may read, and the file may be moved or deleted while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The day's folder, made when its first file is; false when it is a link or not a folder.
bool plain_folder(const std::string& folder) {
    const std::wstring wide = to_utf16(folder);
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        ::CreateDirectoryW(wide.c_str(), nullptr);
        attributes = ::GetFileAttributesW(wide.c_str());
    }
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::optional<Identity> identity_of(HANDLE file, bool plain_file_only) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    if (plain_file_only &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    return Identity{information.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

}  // namespace

Opened open_for_append(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !plain_folder(path.substr(0, slash))) return {};
    const HANDLE file = ::CreateFileW(to_utf16(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const std::optional<Identity> identity = identity_of(file, true);
    if (!identity) {
        ::CloseHandle(file);
        return {};
    }
    return Opened{reinterpret_cast<std::intptr_t>(file), *identity};
}

std::optional<Identity> identity_at(const std::string& path) {
    const HANDLE file = ::CreateFileW(to_utf16(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<Identity> identity = identity_of(file, false);
    ::CloseHandle(file);
    return identity;
}

bool append(std::intptr_t handle, std::span<const std::string_view> pieces) {
    std::string entry;
    for (std::string_view piece : pieces) entry += piece;
    DWORD written = 0;
    return ::WriteFile(reinterpret_cast<HANDLE>(handle), entry.data(), static_cast<DWORD>(entry.size()), &written,
                       nullptr) &&
           written == entry.size();
}

void close(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

}  // namespace hw::platform::log_file
