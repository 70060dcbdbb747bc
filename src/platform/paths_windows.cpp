#include <windows.h>

#include <string>

#include "platform/paths.h"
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

// The program is portable: its settings and day logs live beside it.
std::string default_settings_folder(const std::string& program_folder) { return program_folder; }

std::string default_settings_folder_description() { return "the executable's folder"; }

std::string change_directory(const std::string& folder) {
    return ::SetCurrentDirectoryW(to_utf16(folder).c_str()) ? std::string() : system_error_text(::GetLastError());
}

// Windows has no root that works for other users in their folders.
std::string work_as_folder_owner() { return {}; }

// A folder of the user's own is private to the user by the permissions it
// inherits; the control pipe and the lock check their users themselves.
std::string folder_open_to_others() { return {}; }

}  // namespace hw::platform
