#include "platform/thread_name.h"

#include <windows.h>

#include <string>

namespace hw::platform {

void name_this_thread(const char* name) {
    const std::string ascii(name);
    const std::wstring wide(ascii.begin(), ascii.end());
    ::SetThreadDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace hw::platform
