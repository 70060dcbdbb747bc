// Starts the program named by its arguments with no standard handles, as a
// console starts a window-subsystem program on Windows, waits for it and
// returns its exit status. The program is expected to find the console itself.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain() {
    // The command line after this program's own name.
    const wchar_t* line = ::GetCommandLineW();
    const bool quoted = *line == L'"';
    for (++line; *line != L'\0' && (quoted ? *line != L'"' : *line != L' '); ++line) {
    }
    if (quoted && *line == L'"') ++line;
    while (*line == L' ') ++line;
    std::wstring child(line);
    if (child.empty()) {
        std::fputws(L"usage: hubweaver_start_without_handles PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;  // all three null
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process)) {
        std::fwprintf(stderr, L"cannot start %ls: error %lu\n", child.c_str(), ::GetLastError());
        return 125;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 125;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
