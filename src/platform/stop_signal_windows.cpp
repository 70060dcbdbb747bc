#include <windows.h>

#include "platform/stop_signal.h"

namespace hw::platform {
namespace {

// Set by every stop request; manual reset, so each waiter sees it.
HANDLE stop_requested() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            ::SetEvent(stop_requested());
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the process once this returns: wait here while the
            // main thread saves the settings and ends the process itself.
            ::SetEvent(stop_requested());
            ::Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void block_stop_signals() {
    stop_requested();
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool wait_for_stop_signal(int timeout_ms) {
    return ::WaitForSingleObject(stop_requested(), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms)) ==
           WAIT_OBJECT_0;
}

void request_stop() { ::SetEvent(stop_requested()); }

}  // namespace hw::platform
