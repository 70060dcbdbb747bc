#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/program_start.h"
#include "platform/utf16_windows.h"

namespace hw::platform {
namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Points the standard handle and the C runtime's descriptor (and so its FILE)
// at the console's output.
void join_console_output(DWORD which, int descriptor, FILE* stream) {
    const HANDLE handle = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (!usable(handle)) return;
    ::SetStdHandle(which, handle);
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY);
    if (opened < 0) return;
    if (opened != descriptor) {
        ::_dup2(opened, descriptor);
        ::_close(opened);  // also closes its handle; the descriptor holds a copy
        ::SetStdHandle(which, reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
    }
    // The C runtime gave the stream of a missing handle no descriptor (-2), and
    // its freopen refuses such a stream under Wine: the stream is pointed at the
    // descriptor itself.
    stream->_file = descriptor;
    std::clearerr(stream);
}

}  // namespace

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

void use_parent_console_when_detached() {
    const bool has_output = usable(::GetStdHandle(STD_OUTPUT_HANDLE));
    const bool has_error = usable(::GetStdHandle(STD_ERROR_HANDLE));
    if (has_output && has_error) return;
    // Denied when the process has a console already (Wine gives one to a window
    // program that a console program starts): its output goes there.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED) return;
    ::SetConsoleOutputCP(CP_UTF8);
    if (!has_output) join_console_output(STD_OUTPUT_HANDLE, 1, stdout);
    if (!has_error) join_console_output(STD_ERROR_HANDLE, 2, stderr);
}

}  // namespace hw::platform
