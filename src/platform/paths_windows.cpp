#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <string>

#include "platform/paths.h"
#include "platform/paths_windows.h"
#include "platform/random_bytes.h"
#include "platform/utf16_windows.h"

namespace hw::platform {

std::string executable_folder() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    // Inside, folders are written with "/", which every Windows file call takes too.
    std::string folder = to_utf8(path.substr(0, slash));
    for (char& c : folder) {
        if (c == '\\') c = '/';
    }
    return folder;
}

bool folder_writable(const std::string& folder) {
    std::array<unsigned char, 8> random{};
    fill_random(random);
    std::wstring name = to_utf16(folder) + L"\\.hubweaver-write-check-";
    for (const unsigned char byte : random) {
        name += L"0123456789abcdef"[byte >> 4];
        name += L"0123456789abcdef"[byte & 0xF];
    }
    // CREATE_NEW makes the file or fails: a link already at that name is never followed.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);  // deletes it
    return true;
}

std::string user_settings_folder() {
    PWSTR local = nullptr;
    const bool found = SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local));
    const std::wstring folder = found ? std::wstring(local) + L"\\Hubweaver" : std::wstring();
    ::CoTaskMemFree(local);
    if (folder.empty()) return {};
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
    return to_utf8(folder);
}

// The program is portable: its settings and day logs live beside it, unless it
// was put where its user cannot write (under Program Files, on a read-only share).
std::string default_settings_folder(const std::string& program_folder) {
    if (folder_writable(program_folder)) return program_folder;
    const std::string own = user_settings_folder();
    return own.empty() ? program_folder : own;
}

std::string default_settings_folder_description() {
    return "the executable's folder, or %LOCALAPPDATA%\\Hubweaver when that folder cannot be written";
}

std::string change_directory(const std::string& folder) {
    return ::SetCurrentDirectoryW(to_utf16(folder).c_str()) ? std::string() : system_error_text(::GetLastError());
}

std::string current_folder() {
    std::wstring folder(32768, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size()) return {};
    folder.resize(length);
    return to_utf8(folder);
}

// Windows has no root that works for other users in their folders.
std::string work_as_folder_owner() { return {}; }

// A folder of the user's own is private to the user by the permissions it
// inherits; the control pipe and the lock check their users themselves.
std::string folder_open_to_others() { return {}; }

}  // namespace hw::platform
