#include <windows.h>
#include <shellapi.h>

#include "platform/program_start.h"
#include "platform/utf16_windows.h"

namespace hw::platform {

std::vector<std::string> start_program(int, char**) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count && wide != nullptr; ++i) arguments.push_back(to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace hw::platform
