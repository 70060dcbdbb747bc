#include "platform/output_stream.h"

#include <io.h>
#include <windows.h>

#include <climits>

#include "platform/utf16_windows.h"

namespace hw::platform::output_stream {
namespace {

// The C runtime's descriptors 1 and 2 hold the standard handles; any other names a file it opened.
HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

// The length of `bytes` without a UTF-8 sequence cut at its end.
std::size_t whole_characters(std::string_view bytes) {
    std::size_t end = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t announced = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (announced > back) end = bytes.size() - back;
        break;
    }
    return end;
}

}  // namespace

Kind kind_of(int descriptor) {
    const HANDLE handle = handle_of(descriptor);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) return Kind::Console;
    return ::GetFileType(handle) == FILE_TYPE_DISK ? Kind::RegularFile : Kind::Other;
}

// Windows raises no signal for a closed pipe; the write fails instead.
void keep_broken_pipe_from_this_thread() {}

// A pipe cannot be waited on for room: the writer thread's write waits instead.
int wait_writable(int, int) { return 1; }

long write_some(int descriptor, Kind kind, std::string_view bytes) {
    const HANDLE handle = handle_of(descriptor);
    if (kind == Kind::Console) {
        // The console shows UTF-16: whole characters go at once, so none is cut in two.
        std::size_t length = whole_characters(bytes);
        if (length == 0) length = bytes.size();
        const std::wstring wide = to_utf16(bytes.substr(0, length));
        DWORD written = 0;
        if (!wide.empty() && !::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
            return -1;
        return static_cast<long>(length);
    }
    DWORD written = 0;
    const DWORD most = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(handle, bytes.data(), most, &written, nullptr)) return -1;  // the reader went away
    return static_cast<long>(written);
}

// Standard output is never a socket on Windows.
long send_without_waiting(int, std::string_view) { return -1; }

}  // namespace hw::platform::output_stream
