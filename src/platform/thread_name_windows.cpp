#include "platform/thread_name.h"

#include <windows.h>

#include <string>

namespace hw::platform {

void name_this_thread(const char* name) {
    // Looked up at run time: the build's headers may not declare it, and a system without it names no thread.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) return;
    const std::string ascii(name);
    const std::wstring wide(ascii.begin(), ascii.end());
    set_description(::GetCurrentThread(), wide.c_str());
}

}  // namespace hw::platform
